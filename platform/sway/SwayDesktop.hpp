// The sway desktop: keys and windows through sway's IPC socket.
#pragma once

#include "platform/Desktop.hpp"

#include <memory>
#include <string>

namespace qorl::sway {

// Connects to sway's socket at `socketPath`. Without it no shortcut works, and the listener's line says why;
// when sway ends, the desktop says so and ends the program with status 0.
std::unique_ptr<Desktop> startSwayDesktop(const DesktopContext& context, const std::string& socketPath);

}  // namespace qorl::sway
