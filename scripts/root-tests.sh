#!/usr/bin/env bash
# Inside a desktop root (scripts/desktop-root.sh): builds what the desktop tests need with the root's own
# compiler and Qt, warnings as errors, compiles every other file for its warnings alone, and runs the desktop
# tests against the root's compositors.
#   root-tests.sh BUILD_DIR [DESKTOPS]    DESKTOPS: words of sway, i3, kwin, gnome, wayfire, labwc (default: all six)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: root-tests.sh BUILD_DIR [DESKTOPS]}
read -r -a desktops <<<"${2:-sway i3 kwin gnome wayfire labwc}"
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "Compiler: $(c++ --version | head -n 1); desktops: ${desktops[*]}"
# Optimised, for the warnings only optimisation finds, but without debug information, which takes a third to
# a half of the compile time here and would only serve a debugger.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
# The programs, and each desktop's test programs (named after it, alone or after app_).
targets=(qorl qorl-tray qorl_test_window)
pattern=$(IFS='|'; echo "${desktops[*]}")
mapfile -t -O 3 targets < <(grep -rhoE "qorl_add_test\((app_)?($pattern)[a-z0-9_]*" tests --include=CMakeLists.txt |
  sed 's/qorl_add_test(//' | sort -u)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
# Every other file, tests and benchmarks included, compiled for its warnings alone; the tests run either way.
warnings=0
python3 scripts/check-warnings.py "$build" || warnings=$?
(cd "$build" && ctest --output-on-failure -j "$jobs" -L "^($pattern)\$")
exit "$warnings"
