#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build, and one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Then the desktop tests again inside a Debian 13 and a
# Debian unstable root, against their newer compositors, built with their compilers and Qt
# (QORL_ROOTS="trixie" runs one, QORL_ROOTS="" none; QORL_ROOT_DESKTOPS="sway i3 kwin gnome" picks the desktops).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The desktop tests run their compositors and the built program as the user nobody when run as root.
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1 &&
  ! setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups test -r "$PWD/CMakeLists.txt"; then
  echo "The desktop tests run their desktops as the user nobody, who cannot read this checkout ($PWD)." >&2
  echo "Make it and every folder above it readable by others (chmod o+rx), or clone it into such a folder." >&2
  exit 1
fi

jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# The roots are made (mostly downloading and unpacking) while the host builds; each one's outcome is kept.
read -r -a roots <<<"${QORL_ROOTS-trixie sid}"
root_desktops=${QORL_ROOT_DESKTOPS:-sway i3 kwin gnome}
mkdir -p build-roots
rm -f build-roots/*.made
(
  for suite in "${roots[@]}"; do
    status=0
    scripts/desktop-root.sh "$suite" make >"build-roots/$suite.make.log" 2>&1 || status=$?
    echo "$status" >"build-roots/$suite.made"
  done
) &
making=$!

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQORL_SANITIZE=ON -DQORL_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

wait "$making"
for suite in "${roots[@]}"; do
  status=$(cat "build-roots/$suite.made")
  cat "build-roots/$suite.make.log"
  if [ "$status" = 3 ]; then
    echo "Debian $suite: its root could not be made today, so its desktop tests are skipped (see build-roots/$suite.make.log)."
    continue
  fi
  [ "$status" = 0 ] || exit "$status"
  echo "Debian $suite: the desktop tests in its root"
  scripts/desktop-root.sh "$suite" run /src/scripts/root-tests.sh "build-root-$suite" "$root_desktops"
done
