// Where the i3 running on a display listens for IPC, as it announces on the root window.
#pragma once

#include "platform/x11/X11Connection.hpp"

#include <optional>
#include <string>

namespace qorl::x11 {

// The i3 IPC socket named by the root window's I3_SOCKET_PATH property of the connection's screen; nothing when no i3 runs there.
std::optional<std::string> i3SocketPath(X11Connection& connection);

}  // namespace qorl::x11
