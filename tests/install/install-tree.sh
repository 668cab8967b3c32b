#!/bin/sh
# Installs the build into an empty folder as if the prefix were /usr, for the checks that follow.
# Usage: install-tree.sh BUILD_DIR DESTDIR
set -eu
rm -rf "$2"
DESTDIR="$2" cmake --install "$1" --prefix /usr >/dev/null
