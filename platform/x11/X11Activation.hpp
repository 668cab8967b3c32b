// Bringing one of the program's own windows to the front with the startup id of a launch, as X11's startup
// notification asks.
#pragma once

#include "platform/x11/X11Connection.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qorl::x11 {

// The launch's time, from the `_TIME<n>` that launchers end a startup id with; 0 (the current time) without one.
std::uint32_t startupIdTime(std::string_view startupId);

// The startup notification message "remove: ID=…", with the id quoted as the protocol quotes values.
std::string startupRemoveMessage(std::string_view startupId);

// Tells the launcher that the launch with this startup id is over (so that its busy pointer ends), from `sender`,
// a window of this program's or the root.
void endLaunchFeedback(X11Connection& connection, xcb_window_t sender, std::string_view startupId);

// Marks `window` as the launch's (`_NET_STARTUP_ID`), asks the window manager to activate it with the launch's
// time, so that focus-stealing prevention lets it come forward, and tells the launcher the launch is over.
void activateForLaunch(X11Connection& connection, xcb_window_t window, std::string_view startupId);

}  // namespace qorl::x11
