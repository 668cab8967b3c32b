// The Hyprland desktop: keys and windows through Hyprland's request and event sockets.
#pragma once

#include "platform/Desktop.hpp"

#include <memory>
#include <string>

namespace qorl::hyprland {

// Works with the Hyprland instance of `signature` (HYPRLAND_INSTANCE_SIGNATURE), whose sockets are in
// `$XDG_RUNTIME_DIR/hypr/<signature>`. Without them, or with a Hyprland older than 0.55, no shortcut works and
// the listener's line says why; when Hyprland ends, the desktop says so and ends the program with status 0.
std::unique_ptr<Desktop> startHyprlandDesktop(const DesktopContext& context, const std::string& signature);

}  // namespace qorl::hyprland
