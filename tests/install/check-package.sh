#!/usr/bin/env bash
# Builds the Debian package with CPack and has lintian check it: no error, the Debian file name,
# dependencies found by dpkg-shlibdeps, the program inside.
# Usage: check-package.sh BUILD_DIR WORK_DIR SANITIZED (1 for a sanitizer build)
set -euo pipefail
build=$1
work=$2
if [ "$3" = 1 ]; then
  echo "Skipped: this build is instrumented with sanitizers, and only a normal build is packaged."
  exit 77
fi
for tool in cpack:cmake lintian:lintian dpkg-shlibdeps:dpkg-dev; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "${tool%%:*} is missing: install the Debian package ${tool##*:} (scripts/install-deps.sh does)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack could not build the package" >&2; exit 1; }

shopt -s nullglob
packages=("$work"/*.deb)
[ ${#packages[@]} -eq 1 ] || { echo "FAIL: expected one .deb in $work, found ${#packages[@]}" >&2; exit 1; }
deb=${packages[0]}
name=$(basename "$deb")
[[ $name =~ ^qorl_[0-9][0-9.]*-[0-9]+_$(dpkg --print-architecture)\.deb$ ]] ||
  { echo "FAIL: $name is not named package_version-revision_architecture.deb" >&2; exit 1; }
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] ||
  { echo "FAIL: the package's dependencies were not found by dpkg-shlibdeps: $(dpkg-deb -f "$deb" Depends)" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/bin/qorl$' <<<"$contents" || { echo "FAIL: the package holds no /usr/bin/qorl" >&2; exit 1; }

# Warnings and lesser tags are shown but accepted; any error fails.
lintian --fail-on error --display-info "$deb"
echo "$name passes lintian without errors."
