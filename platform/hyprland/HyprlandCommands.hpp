// The texts this program sends to Hyprland's request socket: the reads, a window's move, its key bindings.
#pragma once

#include "actions/Frame.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace qorl::hyprland {

inline constexpr std::string_view activeWindowRequest = "j/activewindow";
inline constexpr std::string_view clientsRequest = "j/clients";
inline constexpr std::string_view monitorsRequest = "j/monitors";
inline constexpr std::string_view versionRequest = "j/version";
inline constexpr std::string_view borderSizeRequest = "j/getoption general:border_size";

// Text as a Lua string literal, quotes included, every byte outside printable ASCII, and the quote and
// backslash, written as a decimal escape.
std::string luaString(std::string_view text);

// One `eval` that puts the window's own box (whole pixels; Hyprland draws its border outside it) on `box`
// through the dispatchers of Hyprland 0.55 and later: full screen or maximized left first, a tiled window made
// floating, moved onto the monitor named `onto` unless that is empty (a move by coordinates leaves a window on
// its monitor and workspace wherever it puts it), then resized (which keeps the window's centre) and moved, in
// that order, so that the move is last and exact.
std::string placementRequest(std::uint64_t address, const Frame& box, bool leaveFullscreen, bool makeFloating,
                             std::string_view onto);

// The data of the custom event that a binding of this program sends on a press: the marker, then the keys.
inline constexpr std::string_view bindingEventMarker = "qorl ";

// The Lua table, in Hyprland's Lua state, that holds the bind objects this program made, by their keys: they
// are removed through those objects, never by their keys, which would remove the user's binds of the same keys.
inline constexpr std::string_view bindingTable = "qorl_binds";

// One `eval` that binds `keys` ("SUPER + CTRL + Left") to send the custom event `qorl <keys>`, and keeps the
// bind object in the table (made if missing).
std::string bindRequest(std::string_view keys);

// One `eval` that removes the bind this program made for `keys`, if the table holds one.
std::string unbindRequest(std::string_view keys);

// One `eval` that removes every bind the table holds (a crashed run's, at start; this run's, at the end) and
// leaves the table empty.
std::string unbindAllRequest();

}  // namespace qorl::hyprland
