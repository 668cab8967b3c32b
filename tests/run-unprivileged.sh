#!/bin/sh
# Runs a test program as an ordinary user, for the tests of what file permissions stop: root is
# stopped by none. Root copies the program where that user can reach it and runs it as nobody;
# anyone else has run these tests already in the program's own run, so this one is skipped (77).
set -eu
program=$1
shift
if [ "$(id -u)" != 0 ]; then
    echo "not root: these tests ran as this user already"
    exit 77
fi
if ! command -v setpriv >/dev/null 2>&1 || ! id nobody >/dev/null 2>&1; then
    echo "cannot run as an ordinary user here: no setpriv or no user nobody"
    exit 77
fi
place=$(mktemp -d /tmp/qorl-unprivileged-XXXXXX)
trap 'rm -rf "$place"' EXIT
cp "$program" "$place/"
chown -R nobody "$place"
status=0
setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    env HOME="$place" TMPDIR="$place" XDG_RUNTIME_DIR="$place" "$place/$(basename "$program")" "$@" || status=$?
exit "$status"
