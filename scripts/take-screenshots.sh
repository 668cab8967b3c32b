#!/usr/bin/env bash
# Takes the screenshots the metainfo names (docs/screenshots/), with a built qorl on a virtual display.
# Usage: scripts/take-screenshots.sh [path of qorl, build/app/qorl by default]
set -euo pipefail
cd "$(dirname "$0")/.."
qorl=$(realpath "${1:-build/app/qorl}")
[ -x "$qorl" ] || { echo "No program at $qorl: build the targets qorl and qorl-tray first" >&2; exit 1; }

work=$(mktemp -d /tmp/qorl-screenshots-XXXXXX)
pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  local seconds=$1; shift
  for ((n = 0; n < seconds * 10; n++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Timed out waiting for: $*" >&2
  return 1
}

exec 5>"$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1024x640x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
wait_for 30 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
# The virtual display is an X11 session of its own, whatever session this was started from.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
trayer --edge top --align right --widthtype pixel --width 100 --height 32 --SetDockType true \
  --SetPartialStrut true --expand false --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 30 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 32,"'
xmessage -geometry 480x300+40+80 -title "A window" "A window placed by Quoril" >/dev/null 2>&1 &
pids+=($!)

"$qorl" 2>"$work/qorl.log" &
pids+=($!)
# The tray icon is the qorl window that carries the embedding property.
tray_icon() {
  { xdotool search --class qorl || true; } | while read -r id; do
    xprop -id "$id" _XEMBED_INFO 2>/dev/null | grep -q '=' && echo "$id"; done | head -n1
}
icon=""
for ((n = 0; n < 300; n++)); do icon=$(tray_icon); [ -n "$icon" ] && break; sleep 0.1; done
[ -n "$icon" ] || { echo "qorl showed no tray icon; it said:" >&2; cat "$work/qorl.log" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
# The menu draws itself without a sign to wait on, as in scripts/run.sh.
sleep 1
import -window root docs/screenshots/tray-menu.png
echo "Saved docs/screenshots/tray-menu.png"
