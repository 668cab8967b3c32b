#!/usr/bin/env bash
# Builds the program and runs it. The application itself is still being built; until it lands this
# only builds the libraries and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --runtime
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
echo "qorl: the libraries are built; the tray program is not yet part of this build."
