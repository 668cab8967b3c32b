#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build, and one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Then the desktop tests again inside a Debian 13 and a
# Debian unstable root, against their newer compositors, built with their compilers and Qt
# (QORL_ROOTS="trixie" runs one, QORL_ROOTS="" none; QORL_ROOT_DESKTOPS="sway i3 kwin gnome" picks the desktops,
# which are otherwise every one a root's release runs: Wayfire from 0.10, in unstable).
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
# The desktops each release's root tests; Wayfire 0.9 (Debian 13) cannot start without a GPU.
desktops_of() {
  case "$1" in
    trixie) echo "${QORL_ROOT_DESKTOPS:-sway i3 kwin gnome labwc}" ;;
    *) echo "${QORL_ROOT_DESKTOPS:-sway i3 kwin gnome wayfire labwc}" ;;
  esac
}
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

# Every stage runs whatever an earlier one did, so that one failure never hides another; each stage's outcome,
# with CTest's count and the tests that failed, is summed up at the end.
mkdir -p build-logs
summary=()
failures=0
stage() {
  local name=$1 log="build-logs/$2.log"
  shift 2
  echo "== $name"
  local status=0
  set +e
  ("$@") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  local outcome="passed"
  if [ "$status" = 3 ] && [ "${STAGE_SKIPPABLE:-}" = 1 ]; then
    outcome="skipped: its root could not be made today (see $log)"
  elif [ "$status" != 0 ]; then
    outcome="FAILED (exit status $status; see $log)"
    failures=$((failures + 1))
  fi
  summary+=("$name: $outcome")
  while IFS= read -r line; do summary+=("    $line"); done < <(
    grep -E '^[0-9]+% tests passed|^[[:space:]]+[0-9]+ - .*\(|^Warnings: ' "$log" || true)
}

host_tests() {
  local dir=$1
  shift
  set -e
  cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS=-Werror "$@"
  cmake --build "$dir" -j "$jobs"
  cd "$dir" && ctest --output-on-failure -j "$jobs"
}

stage "Debian 12 (host), sanitized build" host-asan host_tests build-asan -DCMAKE_BUILD_TYPE=Debug -DQORL_SANITIZE=ON \
  -DQORL_BUILD_BENCHMARKS=OFF
stage "Debian 12 (host), optimised build" host host_tests build -DCMAKE_BUILD_TYPE=RelWithDebInfo

wait "$making"
for suite in "${roots[@]}"; do
  root_tests() {
    set -e
    local made
    made=$(cat "build-roots/$suite.made")
    cat "build-roots/$suite.make.log"
    if [ "$made" = 3 ]; then return 3; fi
    [ "$made" = 0 ] || return "$made"
    scripts/desktop-root.sh "$suite" run /src/scripts/root-tests.sh "build-root-$suite" "$(desktops_of "$suite")"
  }
  STAGE_SKIPPABLE=1 stage "Debian $suite (root): desktop tests, warnings" "root-$suite" root_tests
done

echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
[ "$failures" = 0 ] || { echo "$failures of the stages failed."; exit 1; }
