#!/usr/bin/env bash
# Builds the program and runs it on the user's desktop. Without a display it runs the same program on a
# virtual one (Xvfb, openbox, a tray, a test window), presses the default shortcuts there, and shows
# the window's frame before and after each press, then a screenshot with the tray menu open.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --runtime
# A build folder of its own, without tests and benchmarks, so that it needs only the packages above
# and leaves the test build's settings alone.
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORL_BUILD_TESTS=OFF -DQORL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" --target qorl qorl-tray
qorl="$PWD/build-run/app/qorl"

if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${SWAYSOCK:-}" ]; then
  echo "Starting qorl on sway; its shortcuts are sway key bindings while it runs, and ~/.config/qorl/config.json holds them."
  exec "$qorl"
fi
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Starting qorl on $DISPLAY; its icon is in the tray, and ~/.config/qorl/config.json holds the shortcuts."
  exec "$qorl"
fi

echo "No display: running qorl on a virtual one to show what the default shortcuts do."
work=$(mktemp -d /tmp/qorl-demo-XXXXXX)
pids=()
cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Waits until the command succeeds, checking every tenth of a second, for at most $1 seconds.
wait_for() {
  local seconds=$1; shift
  for ((n = 0; n < seconds * 10; n++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# Says which part of the virtual desktop did not start, and what it logged.
did_not_start() {
  local part=$1 log=$2
  echo "The demonstration's $part did not start." >&2
  if [ -s "$log" ]; then echo "It said:" >&2; sed 's/^/  /' "$log" >&2; fi
}

# Waits for a part started in the background to be ready, and checks that it is still running then:
# a part can come up and exit at once.
started() {
  local pid=$1; shift
  wait_for 30 "$@" && kill -0 "$pid" 2>/dev/null
}

# Without -noreset the server resets when its last client disconnects, such as the first probe
# below, and a client connecting at that moment is dropped.
exec 5>"$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=($xvfb_pid)
exec 5>&-
if ! started "$xvfb_pid" test -s "$work/display"; then
  did_not_start "virtual display (Xvfb)" "$work/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
# The virtual display is an X11 session of its own, whatever session this was started from.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
pids+=($wm_pid)
if ! started "$wm_pid" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'; then
  did_not_start "window manager (openbox)" "$work/openbox.log"
  echo "Without it no window can be placed; stopping." >&2
  exit 1
fi
trayer --edge top --align right --widthtype pixel --width 100 --height 32 --SetDockType true \
  --SetPartialStrut true --expand false --transparent false >"$work/trayer.log" 2>&1 &
tray_pid=$!
pids+=($tray_pid)
tray=yes
if ! started "$tray_pid" sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 32,"'; then
  did_not_start "tray (trayer)" "$work/trayer.log"
  echo "Going on without it: qorl will say that there is no tray, and the screenshot shows no menu." >&2
  tray=no
fi
xmessage -geometry 400x300+200+200 -title "test window" "A test window for Quoril" >"$work/xmessage.log" 2>&1 &
test_window_pid=$!
pids+=($test_window_pid)
if ! started "$test_window_pid" xdotool search --name "test window"; then
  did_not_start "test window (xmessage)" "$work/xmessage.log"
  echo "Without it the shortcuts have nothing to move; stopping." >&2
  exit 1
fi
window=$(xdotool search --name "test window" | head -n1)
xdotool windowactivate --sync "$window"

"$qorl" 2>"$work/qorl.log" &
qorl_pid=$!
pids+=($qorl_pid)

# The window's outer frame (decorations included) in screen coordinates.
frame() {
  local x y w h extents l r t b
  eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}
                                       /Width:/{print "w="$2} /Height:/{print "h="$2}')"
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "x $((x - l)), y $((y - t)), $((w + l + r)) x $((h + t + b))"
}

press() {
  local keys=$1 what=$2 before after
  before=$(frame)
  xdotool key --clearmodifiers "$keys"
  for ((n = 0; n < 50; n++)); do after=$(frame); [ "$after" != "$before" ] && break; sleep 0.1; done
  printf '%-16s %-26s %-28s -> %s\n' "$keys" "$what" "$before" "$after"
}

if [ "$tray" = yes ]; then
  echo "Screen 1280 x 800 on $DISPLAY; the tray takes the top 32 pixels, so the visible area is x 0, y 32, 1280 x 768."
else
  echo "Screen 1280 x 800 on $DISPLAY, without a tray."
fi
# The first press also waits for qorl to have registered its shortcuts.
before=$(frame)
for ((n = 0; n < 100; n++)); do
  xdotool key --clearmodifiers ctrl+super+u
  sleep 0.1
  [ "$(frame)" != "$before" ] && break
done
printf '%-16s %-26s %-28s -> %s\n' ctrl+super+u "maximise" "$before" "$(frame)"
if ! kill -0 "$qorl_pid" 2>/dev/null; then
  did_not_start "program (qorl)" "$work/qorl.log"; exit 1
fi
press ctrl+super+Up "cycle: top left quarter"
press ctrl+super+Up "cycle: top right quarter"
press ctrl+super+Up "cycle: bottom right"
press ctrl+super+Up "cycle: bottom left"
press ctrl+super+Right "next display (only one)"

# The tray menu, opened by a click on the icon, in a screenshot.
icon=$(xdotool search --class qorl | while read -r id; do
  xprop -id "$id" _XEMBED_INFO 2>/dev/null | grep -q '=' && echo "$id"; done | head -n1)
if [ -n "$icon" ]; then
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep 1
  import -window root build-run/qorl-demo.png
  echo "Screenshot of the desktop with the tray menu open: $PWD/build-run/qorl-demo.png"
else
  import -window root build-run/qorl-demo.png
  echo "qorl's tray icon was not found, so the screenshot shows no menu: $PWD/build-run/qorl-demo.png"
fi
if kill -0 "$qorl_pid" 2>/dev/null; then
  echo "qorl is still running; stopping the virtual display."
else
  echo "qorl is no longer running."
fi
if [ -s "$work/qorl.log" ]; then echo "qorl said:"; cat "$work/qorl.log"; fi
