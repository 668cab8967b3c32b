#!/usr/bin/env bash
# Measures qorl on a headless sway: start-up to its key bindings made, and key press to window moved beside
# sway's own key binding doing the same move, on one sway in one run. Each press is a wtype process, whose start
# varies by tens of milliseconds: its cost is measured too, and the comparison is also made from the key in sway on
# (bench/SwayProbe.cpp says how).
# Usage: bench/sway-bench.sh [build-dir]; PRESSES (60) presses per method, PAUSE_MS (400) between presses.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-common.sh
use_built_programs "${1:-build}" qorl_sway_probe
for program in sway foot wtype dbus-daemon; do
  command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done

make_work_folder qorl-sway-bench
runtime="$work/run" home="$work/home"
mkdir -p "$runtime" "$home/.config/qorl"

# The same two moves both ways: left and right halves of the 1280 x 800 output. With no title bar and no
# border the container's rect, which the probe reads, is the outer frame that both place.
left="floating enable, resize set width 640 px height 800 px, move absolute position 0 px 0 px"
right="floating enable, resize set width 640 px height 800 px, move absolute position 640 px 0 px"
cat >"$work/sway.conf" <<SWAY
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland disable
default_border none
default_floating_border none
bindsym --no-repeat Mod4+Mod1+h $left
bindsym --no-repeat Mod4+Mod1+l $right
bindsym --no-repeat Mod4+Mod1+n nop
SWAY
write_halves_config "$home"

# sway refuses to run as root: then sway and all its clients, the probe included, run as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  chmod 755 "$work"
  chmod 644 "$work/sway.conf"
  chown -R nobody:"$(id -g nobody)" "$runtime" "$home"
fi
chmod 700 "$runtime"
session=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime")

"${as_user[@]}" "${session[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
pids+=($sway_pid)
wait_for 10 sh -c "ls '$runtime'/sway-ipc.*.sock" || { tail -n 5 "$work/sway.log" >&2; exit 1; }
wait_for 10 test -S "$runtime/wayland-1"
swaysock=$(ls "$runtime"/sway-ipc.*.sock)
session+=(WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$swaysock" DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")

"${as_user[@]}" "${session[@]}" dbus-daemon --session --nofork --address="unix:path=$runtime/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -S "$runtime/bus"
# With no input devices there is no keyboard until wtype makes one: one for the whole run, as a seat has.
"${as_user[@]}" "${session[@]}" wtype -s 600000 &
pids+=($!)
# Newer foot sizes its window in whole character cells unless told not to; 1.13 knows no such option.
foot_options=()
if foot --check-config -o resize-by-cells=no >/dev/null 2>&1; then foot_options=(-o resize-by-cells=no); fi
"${as_user[@]}" "${session[@]}" foot "${foot_options[@]}" sleep 600 >/dev/null 2>&1 &
pids+=($!)

echo "sway $(sway --version | awk '{print $3}') headless, 1280x800, no title bars or borders; foot; wtype; $(nproc) cores"
status=0
"${as_user[@]}" "${session[@]}" "$probe" --frames 0,0,640,800 640,0,640,800 \
  --start "$runtime/qorl-bindings-$(basename "$swaysock")" "$qorl" \
  --injection "injection: bindsym Mod4+Mod1+n nop" logo+alt+n \
  --floor "floor: sway's own bindsym" logo+alt+h logo+alt+l "$left" "$right" \
  --method "qorl: ctrl+cmd+h / ctrl+cmd+l" logo+ctrl+h logo+ctrl+l \
  --cpu sway "$sway_pid" --presses "${PRESSES:-60}" --pause-ms "${PAUSE_MS:-400}" 2>"$work/qorl.log" || status=$?
if [ -s "$work/qorl.log" ]; then echo "qorl and the probe said:"; cat "$work/qorl.log"; fi
exit "$status"
