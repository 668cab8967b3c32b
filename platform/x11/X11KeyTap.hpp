// The key tap on the program's X connection: its key grabber, fed by the connection's events, and loss of the display.
#pragma once

#include "platform/KeyTap.hpp"

namespace qorl {

namespace x11 {
class X11Connection;
}

// Taps share the connection (and its run-loop watch) with the rest of the program, so that a key press
// and the window events around it arrive in the order the server sent them. No tap can be created on a
// broken connection; a tap reports the connection's loss to its client.
KeyTapFactory x11KeyTapFactory(x11::X11Connection& connection);

}  // namespace qorl
