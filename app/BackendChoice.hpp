// Which desktop the tray program works with, chosen once at start from the environment.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::BackendChoice {

// sway: keys and windows through sway's IPC socket; hyprland: through Hyprland's request and event sockets;
// wayfire: through Wayfire's IPC socket (plugins ipc, ipc-rules and command). kwin: a KWin script and KDE's shortcut service on the
// session bus; gnome: the program's GNOME Shell extension on the session bus (both found on the bus, not in
// the environment: the process entry asks). labwc: no window actions and no keys, only the tray, the editor
// and the export to labwc's own config. x11: key grabs and EWMH on the X display; under i3, whose socket only
// the display names, the windows move through i3's IPC instead.
enum class Backend { x11, sway, hyprland, wayfire, kwin, gnome, labwc, unsupportedWayland };

struct Choice {
    Backend backend = Backend::x11;
    std::string socketPath;  // sway's or Wayfire's IPC socket; Hyprland's instance signature
    friend bool operator==(const Choice&, const Choice&) = default;
};

// An environment variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// This process's own environment.
Environment processEnvironment();

// A Wayland session is sway's when SWAYSOCK names its socket or, for a program started from outside
// sway, when the runtime folder holds the socket of a running sway of this user; Hyprland's when it gives
// its programs HYPRLAND_INSTANCE_SIGNATURE; Wayfire's when it gives its programs WAYFIRE_SOCKET, when
// XDG_CURRENT_DESKTOP names it, or when its socket for WAYLAND_DISPLAY is in the runtime folder (its socket
// then as `$XDG_RUNTIME_DIR/wayfire-<display>-.socket`, there or not yet); labwc's when it gives its
// programs LABWC_PID or XDG_CURRENT_DESKTOP names it.
Choice choose(const Environment& environment);

// The socket `sway-ipc.<uid>.<pid>.sock` in `folder` whose sway process still runs; the newest when
// there are several.
std::optional<std::string> runningSwaySocket(const std::filesystem::path& folder, uid_t uid);

// For a Wayland desktop without a backend: the one line that says why nothing can run there and what to do
// instead, naming the desktop where the environment tells.
std::string whyNotHere(const Environment& environment);

}  // namespace qorl::BackendChoice
