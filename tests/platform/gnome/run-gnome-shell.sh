#!/bin/sh
# Runs a headless GNOME Shell for the tests, as USER, in a mount namespace of its own whose /run/systemd is
# empty (so that the Shell asks no logind) and whose system bus is a private one, ended with the Shell.
#   run-gnome-shell.sh USER SYSTEM-BUS-CONFIG GNOME-SHELL-ARGUMENT...
# The environment (HOME, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS...) is handed on to the Shell.
set -eu
user=$1
config=$2
shift 2
if [ "$(id -u)" -ne 0 ]; then
  exec gnome-shell "$@"
fi
exec unshare -m sh -c '
  set -eu
  bus= shell=
  end() {
    for pid in $shell $bus; do kill "$pid" 2>/dev/null || true; wait "$pid" || true; done
  }
  trap "end; exit 0" TERM INT
  mkdir -p /run/systemd /run/dbus
  mount -t tmpfs none /run/systemd
  mount -t tmpfs none /run/dbus
  user=$1
  dbus-daemon --config-file="$2" --nofork &
  bus=$!
  shift 2
  while [ ! -S /run/dbus/system_bus_socket ]; do sleep 0.05; done
  setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups gnome-shell "$@" &
  shell=$!
  status=0
  wait $shell || status=$?
  shell=
  end
  exit $status
' run-gnome-shell "$user" "$config" "$@"
