#!/bin/sh
# Runs a validator on an installed file, or says which Debian package provides a missing one.
# Usage: run-validator.sh PACKAGE COMMAND [ARGUMENT...]
package=$1
shift
if ! command -v "$1" >/dev/null 2>&1; then
  echo "$1 is missing: install the Debian package $package (scripts/install-deps.sh does)" >&2
  exit 1
fi
exec "$@"
