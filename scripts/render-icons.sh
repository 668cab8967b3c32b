#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG; run after changing dist/icons/org.quoril.Qorl.svg.
set -euo pipefail
cd "$(dirname "$0")/../dist/icons"

command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: install the Debian package librsvg2-bin" >&2; exit 1; }
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "org.quoril.Qorl-$size.png" org.quoril.Qorl.svg
done
