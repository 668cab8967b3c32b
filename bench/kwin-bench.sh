#!/usr/bin/env bash
# Measures qorl on a headless KWin: a shortcut invoked through KDE's shortcut service to the window on its
# frame, beside a KWin script that sets the same frame from its own shortcut (the floor), on one KWin in one
# run (bench/KWinProbe.cpp says how).
# Usage: bench/kwin-bench.sh [build-dir]; PRESSES (60) presses per method.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-common.sh
build=${1:-build}
use_built_programs "$build" qorl_kwin_probe
window="$PWD/$build/tests/platform/kwin/qorl_test_window"
[ -x "$window" ] || { echo "Build first: cmake --build $build --target qorl_test_window" >&2; exit 1; }
for program in kwin_wayland dbus-daemon dbus-send; do
  command -v "$program" >/dev/null || { echo "$program is not installed" >&2; exit 1; }
done

make_work_folder qorl-kwin-bench
runtime="$work/run" home="$work/home"
mkdir -p "$runtime" "$home/.config/qorl" "$work/bin"
# KWin's own file carries capabilities that an ordinary user in a container may not take on; a copy has
# none. KWin checks its file name, so the copy keeps it.
cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
write_halves_config "$home"

# As root, KWin and its clients, the probe included, run as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  chmod 755 "$work" "$work/bin"
  chown -R nobody:"$(id -g nobody)" "$runtime" "$home"
fi
chmod 700 "$runtime"
session=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$runtime"
         DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")

"${as_user[@]}" "${session[@]}" dbus-daemon --session --nofork --address="unix:path=$runtime/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for 10 test -S "$runtime/bus"
"${as_user[@]}" "${session[@]}" KWIN_COMPOSE=Q "$work/bin/kwin_wayland" --virtual --no-lockscreen \
  --width 1280 --height 800 --socket wayland-bench >"$work/kwin.log" 2>&1 &
pids+=($!)
on_bus() {
  "${as_user[@]}" "${session[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"
}
wait_for 30 on_bus org.kde.KWin || { tail -n 5 "$work/kwin.log" >&2; exit 1; }
session+=(WAYLAND_DISPLAY=wayland-bench)

"${as_user[@]}" "${session[@]}" QT_QPA_PLATFORM=wayland "$window" qorl-bench >/dev/null 2>&1 &
pids+=($!)
"${as_user[@]}" "${session[@]}" "$qorl" >"$work/qorl.log" 2>&1 &
pids+=($!)
registered() {
  "${as_user[@]}" "${session[@]}" dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
    org.kde.KGlobalAccel.shortcut "array:string:kwin,Quoril: ctrl+cmd+l,KWin,Quoril: ctrl+cmd+l" | grep -q "int32 "
}
wait_for 30 registered || { echo "qorl registered no shortcut; it said:" >&2; cat "$work/qorl.log" >&2; exit 1; }

echo "KWin $(kwin_wayland --version 2>/dev/null | awk '{print $2}') headless (--virtual), 1280x800; a Qt window; $(nproc) cores"
status=0
"${as_user[@]}" "${session[@]}" "$probe" qorl-bench "${PRESSES:-60}" \
  "qorl: ctrl+cmd+h / ctrl+cmd+l" "Quoril: ctrl+cmd+h" "Quoril: ctrl+cmd+l" || status=$?
if [ -s "$work/qorl.log" ]; then echo "qorl said:"; cat "$work/qorl.log"; fi
[ "$status" = 0 ] || { echo "KWin said:"; tail -n 20 "$work/kwin.log"; }
exit "$status"
