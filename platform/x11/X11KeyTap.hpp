// The key tap on the program's X connection: its key grabber, fed by the connection's events, and loss of the display.
#pragma once

#include "platform/KeyTap.hpp"

#include <string_view>

namespace qorl {

namespace x11 {
class X11Connection;
}

// Why there is no tap on X11: the display connection or its grabs, worded as the listener has always logged it.
inline constexpr std::string_view x11NoKeyTap = "failed to create event tap (Accessibility permission missing?), retrying";

// Taps share the connection (and its run-loop watch) with the rest of the program, so that a key press
// and the window events around it arrive in the order the server sent them. No tap can be created on a
// broken connection; a tap reports the connection's loss to its client.
KeyTapFactory x11KeyTapFactory(x11::X11Connection& connection);

}  // namespace qorl
