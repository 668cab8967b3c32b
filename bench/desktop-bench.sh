#!/usr/bin/env bash
# Measures qorl on a virtual desktop: start-up time to the first working shortcut, idle memory and CPU,
# and key press to window moved, side by side with openbox's own key binding (MoveResizeTo) and with
# sxhkd running xdotool, all on one display in one run. Usage: bench/desktop-bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-common.sh
use_built_programs "${1:-build}" qorl_desktop_probe
make_work_folder qorl-bench

# Without -noreset the server resets when its last client disconnects, such as the first probe
# below, and a window manager connecting at that moment exits.
exec 5>"$work/display"
Xvfb -displayfd 5 -noreset -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 5>&-
wait_for 30 test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
# The virtual display is an X11 session of its own, whatever session this was started from.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME/.config/openbox" "$HOME/.config/qorl" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A session bus of the benchmark's own, so that `qorl run` reaches the running qorl.
dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" >/dev/null 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
wait_for 30 test -S "$XDG_RUNTIME_DIR/bus"

# The same two moves three ways: left and right halves of the 1280 x 800 screen.
binds='<keybind key="C-A-h"><action name="MoveResizeTo"><x>0</x><y>0</y><width>640</width><height>800</height></action></keybind>
<keybind key="C-A-l"><action name="MoveResizeTo"><x>640</x><y>0</y><width>640</width><height>800</height></action></keybind>'
awk -v binds="$binds" '{print} /<keyboard>/{print binds}' /etc/xdg/openbox/rc.xml >"$HOME/.config/openbox/rc.xml"
cat >"$work/sxhkdrc" <<'SXHKD'
ctrl + shift + h
    xdotool getactivewindow windowmove 0 0 windowsize 640 800
ctrl + shift + l
    xdotool getactivewindow windowmove 640 0 windowsize 640 800
SXHKD
write_halves_config "$HOME"

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
sxhkd -c "$work/sxhkdrc" >/dev/null 2>&1 &
pids+=($!)

trayer --edge top --align right --widthtype pixel --width 100 --height 32 --SetDockType true \
  --SetPartialStrut true --expand false --transparent false >/dev/null 2>&1 &
pids+=($!)
wait_for 30 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 32,"'

echo "Display $DISPLAY: Xvfb 1280x800, openbox, trayer, sxhkd; $(nproc) cores"
"$probe" --start "$work/qorl.pid" Control_L+Super_L+h "$qorl" \
  --method "qorl (XGrabKey, _NET_MOVERESIZE)" Control_L+Super_L+h Control_L+Super_L+l \
  --method "openbox keybind MoveResizeTo" Control_L+Alt_L+h Control_L+Alt_L+l \
  --method "sxhkd + xdotool" Control_L+Shift_L+h Control_L+Shift_L+l \
  --command "qorl run half (a command)" "$qorl run half left" "$qorl run half right" \
  --command "xdotool windowmove windowsize" "xdotool getactivewindow windowmove 0 32 windowsize 640 768" \
    "xdotool getactivewindow windowmove 640 32 windowsize 640 768" \
  --hold "qorl" Control_L+Super_L+h Control_L+Super_L+l \
  --presses "${PRESSES:-60}" 2>"$work/qorl.log"
qorl_pid=$(cat "$work/qorl.pid")
pids+=($qorl_pid)

# Idle: nothing happens on the display for a minute.
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$qorl_pid/stat"; }
switches() { cat /proc/"$qorl_pid"/task/*/status | awk '/ctxt_switches/{s += $2} END {print s}'; }
idle_seconds=${IDLE_SECONDS:-60}
ticks0=$(cpu_ticks); switches0=$(switches)
sleep "$idle_seconds"
ticks1=$(cpu_ticks); switches1=$(switches)
rss=$(awk '/VmRSS/{print $2, $3}' "/proc/$qorl_pid/status")
threads=$(ls "/proc/$qorl_pid/task" | wc -l)
echo "idle RSS: $rss ($threads threads)"
echo "idle CPU over ${idle_seconds} s: $(( (ticks1 - ticks0) * 1000 / ticks_per_second )) ms; context switches (wake-ups) of all threads: $((switches1 - switches0))"
if [ -s "$work/qorl.log" ]; then echo "qorl said:"; cat "$work/qorl.log"; fi
