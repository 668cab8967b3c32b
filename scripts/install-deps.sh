#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libicu-dev nlohmann-json3-dev
  libxcb1-dev libxcb-randr0-dev libxcb-xinerama0-dev libxcb-xkb-dev libxcb-xtest0-dev
  libxcb-ewmh-dev libxcb-icccm4-dev libxcb-keysyms1-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-dev libdbus-1-dev libglib2.0-dev dbus-daemon
  qt6-base-dev qt6-base-dev-tools
  libgtest-dev libgmock-dev libbenchmark-dev
  clang python3 systemd libglib2.0-bin
  xvfb xserver-xephyr xauth x11-utils x11-xserver-utils x11-xkb-utils xdotool
  openbox fluxbox trayer sxhkd imagemagick sway foot wtype i3-wm qt6-wayland kwin-wayland xwayland dbus-bin gnome-shell python3-gi
  desktop-file-utils appstream mandoc lintian dpkg-dev librsvg2-bin debootstrap
)

if [ "${1:-}" = "--runtime" ]; then
  packages=(
    build-essential cmake pkg-config
    libicu-dev nlohmann-json3-dev
    libxcb1-dev libxcb-randr0-dev libxcb-xinerama0-dev libxcb-xkb-dev libxcb-xtest0-dev
    libxcb-ewmh-dev libxcb-icccm4-dev libxcb-keysyms1-dev
    libxkbcommon-dev libxkbcommon-x11-dev libdbus-1-dev libglib2.0-dev
    qt6-base-dev qt6-base-dev-tools qt6-wayland
    xvfb xauth x11-utils xdotool openbox trayer imagemagick
  )
fi

# The packages of the list that are not installed yet, installed in one go.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The sanitizer runtime is packaged per compiler version (clang 14 on Debian 12, 19 on 13, newer on
# unstable): the one of the installed clang.
if command -v clang >/dev/null; then
  clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]\+\).*/\1/p' | head -n 1)
  if [ -n "$clang_major" ]; then install_missing "libclang-rt-$clang_major-dev"; fi
fi
