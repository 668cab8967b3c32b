#!/usr/bin/env bash
# Checks that the install put exactly the expected files under /usr, in working shape, with one version.
# Usage: check-installed-files.sh DESTDIR VERSION HAS_TRAY ICON_SIZE...
set -euo pipefail
root=$1/usr
version=$2
has_tray=$3
shift 3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=(
  bin/qorl
  share/applications/org.quoril.Qorl.desktop
  share/metainfo/org.quoril.Qorl.metainfo.xml
  share/icons/hicolor/scalable/apps/org.quoril.Qorl.svg
  share/icons/hicolor/symbolic/apps/org.quoril.Qorl-symbolic.svg
  share/man/man1/qorl.1.gz
  share/bash-completion/completions/qorl
  share/gnome-shell/extensions/qorl@quoril.org/extension.js
  share/gnome-shell/extensions/qorl@quoril.org/metadata.json
  share/doc/qorl/copyright
  share/doc/qorl/changelog.Debian.gz
)
for size in "$@"; do expected+=("share/icons/hicolor/${size}x${size}/apps/org.quoril.Qorl.png"); done
[ "$has_tray" = 1 ] && expected+=(libexec/qorl/qorl-tray)

# Every expected file, and nothing else: a stray file would end up in the package too.
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort) ||
  fail "the installed files differ from the expected ones (- expected, + installed)"

for program in bin/qorl libexec/qorl/qorl-tray; do
  [ -e "$root/$program" ] && { [ -x "$root/$program" ] || fail "$program is not executable"; }
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in "$@"; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/org.quoril.Qorl.png
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

# The newest release everywhere is the project's version, so that no place is forgotten at a release.
metainfo=$root/share/metainfo/org.quoril.Qorl.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "the metainfo's first release is $newest, not $version"
changelog=$(gzip -dc "$root/share/doc/qorl/changelog.Debian.gz" | head -n1)
[[ $changelog == "qorl ($version-"* ]] || fail "the changelog starts with '$changelog', not version $version"
gzip -dc "$root/share/man/man1/qorl.1.gz" | grep -q "^\.TH QORL 1 .*\"Quoril $version\"" ||
  fail "the manual page does not name version $version"
grep -q '@' "$metainfo" && fail "the metainfo has an unfilled @ placeholder"

# The GNOME Shell extension serves the installed tray program alone, and carries nothing of the tests'.
extension=$root/share/gnome-shell/extensions/qorl@quoril.org/extension.js
grep -qF 'const QUORIL_TRAY = "/usr/libexec/qorl/qorl-tray";' "$extension" ||
  fail "the GNOME Shell extension does not trust /usr/libexec/qorl/qorl-tray"
grep -q 'GnomeTest' "$extension" && fail "the GNOME Shell extension carries the tests' entry point"

[ "$failures" -eq 0 ] || exit 1
echo "All $(printf '%s\n' "${expected[@]}" | wc -l) files are installed and consistent."
