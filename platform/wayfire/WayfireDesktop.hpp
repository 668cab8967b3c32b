// The Wayfire desktop: its IPC socket found and watched, the window system and key taps on it, its end.
#pragma once

#include "platform/Desktop.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::wayfire {

// Wayfire's socket: WAYFIRE_SOCKET (set only for the programs Wayfire starts), else
// `$XDG_RUNTIME_DIR/wayfire-$WAYLAND_DISPLAY-.socket`; nothing when the environment names neither.
std::optional<std::filesystem::path> wayfireSocketPath(
    const std::function<std::optional<std::string>(std::string_view name)>& environment);

// Works with the Wayfire at `socket`. When the socket is missing or a plugin it needs is off, the desktop logs
// one line saying what to add to wayfire.ini, runs without a window system, and watches for the socket (and
// for the plugins, which Wayfire loads when it reloads its ini); once they answer it makes the window system
// and key taps and tells `windowSystemArrived` and `keysAvailable`. When Wayfire closes the socket it logs
// "qorl: Wayfire has ended; quitting" and tells `ended(0)`.
std::unique_ptr<Desktop> startWayfireDesktop(const DesktopContext& context, const std::filesystem::path& socket);

}  // namespace qorl::wayfire
