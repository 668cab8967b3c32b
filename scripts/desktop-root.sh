#!/usr/bin/env bash
# A Debian root of a newer release, for building Quoril with that release's compiler and Qt and running the
# desktop tests against its compositors. Kept between runs under /var/cache/qorl/roots/SUITE and made again
# when its package list changes.
#
#   scripts/desktop-root.sh SUITE make          make (or reuse) the root; exit 3 when it cannot be made today
#   scripts/desktop-root.sh SUITE run CMD...    run CMD inside it, with this checkout at /src
#
# Needs root (debootstrap, chroot, mounts).
set -euo pipefail

suite=${1:?usage: desktop-root.sh SUITE make|run CMD...}
verb=${2:?usage: desktop-root.sh SUITE make|run CMD...}
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QORL_ROOTS_DIR:-/var/cache/qorl/roots}
root="$cache/$suite"
mirror=${QORL_DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The compositors and tools the desktop tests start, and what building them needs.
packages=(
  build-essential cmake pkg-config
  libicu-dev nlohmann-json3-dev
  libxcb1-dev libxcb-randr0-dev libxcb-xinerama0-dev libxcb-xkb-dev libxcb-xtest0-dev
  libxcb-ewmh-dev libxcb-icccm4-dev libxcb-keysyms1-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-dev libdbus-1-dev libglib2.0-dev
  qt6-base-dev qt6-base-dev-tools qt6-wayland
  libgtest-dev libgmock-dev libbenchmark-dev
  gnome-shell kwin-wayland sway wayfire labwc foot wtype grim xwayland dbus dbus-daemon dbus-bin
  xvfb xauth x11-utils xdotool i3-wm openbox
  python3 systemd libglib2.0-bin procps util-linux
)
stamp="$root/.qorl-packages"
wanted=$(printf '%s\n' "${packages[@]}" | sort)

[ "$(id -u)" -eq 0 ] || { echo "desktop-root.sh needs root (debootstrap and chroot)." >&2; exit 1; }

# Every mount is made inside a mount namespace of the command's own, so that none outlives it and removing a
# root can never reach through a bind mount into the host's /dev.
in_root() {
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  install -d -m 1777 "$root/tmp" "$root/tmp/.X11-unix"
  mkdir -p "$root/src"
  unshare -m --propagation private sh -c '
    r=$1 src=$2; shift 2
    mount --rbind "$r" "$r" &&
    mount -t proc proc "$r/proc" &&
    mount --rbind /dev "$r/dev" &&
    mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm" &&
    mount --bind "$src" "$r/src" &&
    exec chroot "$r" "$@"' sh "$root" "$here" "$@"
}

make_root() {
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    echo "Debian $suite root: $root (kept from an earlier run)"
    return 0
  fi
  command -v debootstrap >/dev/null || {
    echo "desktop-root.sh needs debootstrap (scripts/install-deps.sh installs it)." >&2
    return 1
  }
  if [ ! -f "$root/.qorl-bootstrapped" ]; then
    rm -rf "$root"
    mkdir -p "$cache"
    echo "Debian $suite root: debootstrap into $root"
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$cache/$suite.debootstrap.log" 2>&1 || {
      echo "Debian $suite root: debootstrap failed (see $cache/$suite.debootstrap.log)" >&2
      return 3
    }
    touch "$root/.qorl-bootstrapped"
  fi
  echo "Debian $suite root: installing ${#packages[@]} packages"
  in_root env DEBIAN_FRONTEND=noninteractive sh -c '
    apt-get -o Acquire::Check-Valid-Until=false update -q &&
    apt-get install -y -q --no-install-recommends "$@"
  ' sh "${packages[@]}" >"$cache/$suite.install.log" 2>&1 || {
    echo "Debian $suite root: its packages could not be installed today (see $cache/$suite.install.log)" >&2
    return 3
  }
  echo "$wanted" >"$stamp"
}

case "$verb" in
  make) make_root ;;
  run) in_root "$@"
    ;;
  *) echo "usage: desktop-root.sh SUITE make|run CMD..." >&2; exit 2 ;;
esac
