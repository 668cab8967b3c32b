#!/usr/bin/env bash
# Inside a desktop root (scripts/desktop-root.sh): builds what the desktop tests need with the root's own
# compiler and Qt, warnings as errors, and runs them against the root's compositors.
#   root-tests.sh BUILD_DIR [CTEST_LABEL_REGEX]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: root-tests.sh BUILD_DIR [LABELS]}
labels=${2:-sway|i3|kwin|gnome}
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "Compiler: $(c++ --version | head -n 1)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORL_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
# The programs, and the test programs of the desktop labels with what they run.
targets=(qorl qorl-tray qorl_test_window)
mapfile -t -O 3 targets < <(grep -rhoE 'qorl_add_test\((sway|i3|app_sway|app_i3|app_kwin|app_gnome|kwin|gnome)[a-z0-9_]*' \
  tests --include=CMakeLists.txt | sed 's/qorl_add_test(//' | sort -u)
cmake --build "$build" -j "$jobs" --target "${targets[@]}" -- -k
cd "$build" && ctest --output-on-failure -j "$jobs" -L "$labels"
