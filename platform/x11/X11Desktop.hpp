// The X11 desktop: key grabs and EWMH moves on the display, or, under i3, the moves through i3's socket.
#pragma once

#include "platform/Desktop.hpp"

#include <memory>

namespace qorl::x11 {

// One connection to the display of DISPLAY for the key grabs and the window actions. Without a display every
// shortcut does nothing, as it would without permission; a display lost later is said in the log and ends the
// program with status 1. Under i3 (named by the root window or by I3SOCK) the windows move through i3's
// socket, and the desktop connects again when i3 restarts in place.
std::unique_ptr<Desktop> startX11Desktop(const DesktopContext& context);

}  // namespace qorl::x11
