// Typed readings of Wayfire's replies: outputs with their work areas, views, and simple-tile's layouts.
#pragma once

#include "actions/Frame.hpp"
#include "platform/WindowSystem.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorl::wayfire {

struct WayfireOutput {
    std::uint64_t id = 0;
    Screen screen;  // desktop coordinates
    std::int64_t wsetIndex = -1;
    int workspaceX = 0;
    int workspaceY = 0;

    friend bool operator==(const WayfireOutput&, const WayfireOutput&) = default;
};

struct WayfireView {
    WindowInfo info;
    // `geometry` in desktop coordinates: Wayfire's frame of the window, the one configure-view takes.
    Frame frame;
    std::int64_t outputId = -1;
    std::int64_t wsetIndex = -1;
    bool toplevel = false;  // an application's own window (role "toplevel"), mapped
    bool fullscreen = false;
    std::uint32_t tiledEdges = 0;
    std::int64_t focusTimestamp = 0;

    friend bool operator==(const WayfireView&, const WayfireView&) = default;
};

// The outputs of a `window-rules/list-outputs` reply, ordered by position (x, then y) as sway's are, each
// with its work area, which Wayfire gives relative to the output, moved onto the desktop.
std::vector<WayfireOutput> outputsFrom(const nlohmann::json& outputs);

// A view object of a reply or event; its `geometry` is relative to its output and moved onto the desktop
// with that output's position. Nothing when it has no id or no readable geometry.
std::optional<WayfireView> viewFrom(const nlohmann::json& view, const std::vector<WayfireOutput>& outputs);

// The applications' windows of a `window-rules/list-views` reply, the most recently focused first (by
// `last-focus-timestamp`; never focused ones after, newest first).
std::vector<WayfireView> windowsInFocusOrder(const nlohmann::json& views, const std::vector<WayfireOutput>& outputs);

// The output a frame belongs on: the one holding its centre, else the one it overlaps most, else the first.
const WayfireOutput* outputFor(const std::vector<WayfireOutput>& outputs, const Frame& frame);

// A `simple-tile/get-layout` tree as `simple-tile/set-layout` takes it (each child weighted by its share),
// without the view `viewId`, and splits left empty by it pruned; nothing when the view is not in the tree.
std::optional<nlohmann::json> layoutWithout(const nlohmann::json& layout, std::uint64_t viewId);

}  // namespace qorl::wayfire
