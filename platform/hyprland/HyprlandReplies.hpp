// Readings of Hyprland's JSON replies: monitors as screens, clients as windows, the version, an option.
#pragma once

#include "actions/Frame.hpp"
#include "platform/WindowSystem.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::hyprland {

// A window as `j/clients` and `j/activewindow` describe it.
struct Client {
    std::uint64_t address = 0;
    Frame box;  // `at` and `size`: the window itself, Hyprland's border drawn around it
    bool floating = false;
    int fullscreen = 0;  // Hyprland's own mode: 0 none, 1 maximized, 2 full screen, 3 both
    bool mapped = true;
    bool special = false;  // on a special workspace, Hyprland's scratchpad
    int focusHistoryId = -1;  // 0 is the focused window, then back in time; -1 never focused
    int monitor = -1;  // the id of its monitor, -1 when the reply tells none
    std::string appId;   // `class`, else `initialClass`
    std::string title;
};

// A window address as Hyprland writes it, "0x55d0c2a3b4e0" in replies and "55d0c2a3b4e0" in events.
std::optional<std::uint64_t> parseAddress(std::string_view text);

// The window selector of dispatchers: "address:0x55d0c2a3b4e0".
std::string addressSelector(std::uint64_t address);

// One window object; nothing for `{}` (no window) or an object without an address, position or size.
std::optional<Client> clientFrom(const nlohmann::json& object);

// The mapped windows, the most recently focused first (`focusHistoryID`), those never focused last in
// Hyprland's order.
std::vector<Client> clientsInFocusOrder(const nlohmann::json& clients);

// A monitor's size in logical pixels: its mode's pixels turned by `transform` (the odd ones, 90° and 270°,
// with or without flipping, swap width and height) and divided by `scale`, rounded as Hyprland rounds it.
Frame logicalSize(double width, double height, double scale, int transform);

// A monitor of `j/monitors` by its id and name, as windows and dispatchers refer to it.
struct Monitor {
    int id = -1;
    std::string name;
    Screen screen;
};

// The enabled monitors that are not mirrors, each with its frame in layout coordinates and its visible frame
// less `reserved` ([left, top, right, bottom], panels and bars), ordered by position (x, then y).
std::vector<Monitor> monitorsFrom(const nlohmann::json& monitors);

// The monitor that holds the centre of `frame`, else the one it overlaps most; nothing when it is on none.
std::optional<Monitor> monitorHolding(const std::vector<Monitor>& monitors, const Frame& frame);

struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    friend auto operator<=>(const Version&, const Version&) = default;
};

// The first Hyprland whose Lua config binds keys and dispatches at run time as this program needs.
inline constexpr Version firstLuaVersion{0, 55, 0};

// `version` of `j/version` ("0.57.0", maybe with more after the numbers); nothing when it reads otherwise.
std::optional<Version> versionFrom(const nlohmann::json& reply);

// "0.55.0"
std::string versionText(const Version& version);

// The integer of a `j/getoption` reply; nothing when it has none.
std::optional<int> intOptionFrom(const nlohmann::json& reply);

}  // namespace qorl::hyprland
