// Typed readings of Wayfire's replies: outputs with their work areas, views, and simple-tile's layouts.
#include "platform/wayfire/WayfireReplies.hpp"

#include <algorithm>
#include <utility>

namespace qorl::wayfire {
namespace {

std::optional<Frame> rectAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    for (const char* field : {"x", "y", "width", "height"}) {
        const auto f = it->find(field);
        if (f == it->end() || !f->is_number()) return std::nullopt;
    }
    const nlohmann::json& r = *it;
    return Frame{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(), r["height"].get<double>()};
}

std::string textAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <typename Number>
Number numberAt(const nlohmann::json& object, const char* key, Number otherwise) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<Number>() : otherwise;
}

bool flagAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A fixed size: Wayfire reports the client's minimum and maximum, 0 where it sets none.
bool fixedSize(const nlohmann::json& view) {
    const auto size = [&](const char* key, const char* side) {
        const auto it = view.find(key);
        return it != view.end() && it->is_object() ? numberAt<double>(*it, side, 0) : 0.0;
    };
    const double width = size("min-size", "width");
    const double height = size("min-size", "height");
    return width > 0 && height > 0 && width == size("max-size", "width") && height == size("max-size", "height");
}

double overlap(const Frame& a, const Frame& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

bool holds(const Frame& frame, double x, double y) {
    return x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
}

}  // namespace

std::vector<WayfireOutput> outputsFrom(const nlohmann::json& outputs) {
    std::vector<WayfireOutput> found;
    if (!outputs.is_array()) return found;
    for (const nlohmann::json& output : outputs) {
        const auto frame = rectAt(output, "geometry");
        if (!frame || !output.contains("id") || !output["id"].is_number_unsigned()) continue;
        WayfireOutput read;
        read.id = output["id"].get<std::uint64_t>();
        read.screen = Screen{*frame, *frame};
        if (auto area = rectAt(output, "workarea")) {
            area->x += frame->x;
            area->y += frame->y;
            read.screen.visibleFrame = *area;
        }
        read.wsetIndex = numberAt<std::int64_t>(output, "wset-index", -1);
        if (const auto workspace = output.find("workspace"); workspace != output.end() && workspace->is_object()) {
            read.workspaceX = numberAt<int>(*workspace, "x", 0);
            read.workspaceY = numberAt<int>(*workspace, "y", 0);
        }
        found.push_back(std::move(read));
    }
    std::stable_sort(found.begin(), found.end(), [](const WayfireOutput& a, const WayfireOutput& b) {
        const Frame& f = a.screen.frame;
        const Frame& g = b.screen.frame;
        return f.x != g.x ? f.x < g.x : f.y < g.y;
    });
    return found;
}

std::optional<WayfireView> viewFrom(const nlohmann::json& view, const std::vector<WayfireOutput>& outputs) {
    if (!view.is_object() || !view.contains("id") || !view["id"].is_number_unsigned()) return std::nullopt;
    auto frame = rectAt(view, "geometry");
    if (!frame) return std::nullopt;
    WayfireView read;
    read.info.window = WindowRef{view["id"].get<std::uint64_t>()};
    read.info.appId = textAt(view, "app-id");
    read.info.title = textAt(view, "title");
    read.outputId = numberAt<std::int64_t>(view, "output-id", -1);
    for (const WayfireOutput& output : outputs) {
        if (read.outputId >= 0 && output.id == static_cast<std::uint64_t>(read.outputId)) {
            frame->x += output.screen.frame.x;
            frame->y += output.screen.frame.y;
        }
    }
    read.frame = *frame;
    read.wsetIndex = numberAt<std::int64_t>(view, "wset-index", -1);
    read.toplevel = textAt(view, "role") == "toplevel" && flagAt(view, "mapped");
    read.fullscreen = flagAt(view, "fullscreen");
    read.tiledEdges = numberAt<std::uint32_t>(view, "tiled-edges", 0);
    read.focusTimestamp = numberAt<std::int64_t>(view, "last-focus-timestamp", 0);
    // Dialogs: a view with a parent, or of a kind other than an ordinary toplevel; and fixed-size views.
    const bool parented = numberAt<std::int64_t>(view, "parent", -1) >= 0;
    read.info.placeable = textAt(view, "type") == "toplevel" && !parented && !fixedSize(view);
    return read;
}

std::vector<WayfireView> windowsInFocusOrder(const nlohmann::json& views, const std::vector<WayfireOutput>& outputs) {
    std::vector<WayfireView> found;
    if (!views.is_array()) return found;
    for (const nlohmann::json& view : views) {
        auto read = viewFrom(view, outputs);
        if (read && read->toplevel) found.push_back(std::move(*read));
    }
    std::sort(found.begin(), found.end(), [](const WayfireView& a, const WayfireView& b) {
        if (a.focusTimestamp != b.focusTimestamp) return a.focusTimestamp > b.focusTimestamp;
        return a.info.window.id > b.info.window.id;
    });
    return found;
}

const WayfireOutput* outputFor(const std::vector<WayfireOutput>& outputs, const Frame& frame) {
    if (outputs.empty()) return nullptr;
    const double cx = frame.x + frame.width / 2;
    const double cy = frame.y + frame.height / 2;
    for (const WayfireOutput& output : outputs) {
        if (holds(output.screen.frame, cx, cy)) return &output;
    }
    const WayfireOutput* best = &outputs.front();
    double most = 0;
    for (const WayfireOutput& output : outputs) {
        const double shared = overlap(output.screen.frame, frame);
        if (shared > most) {
            most = shared;
            best = &output;
        }
    }
    return best;
}

namespace {

// The node weighted for set-layout, without the view; nothing when nothing of it is left.
std::optional<nlohmann::json> pruned(const nlohmann::json& node, std::uint64_t viewId, bool& found) {
    if (!node.is_object()) return std::nullopt;
    nlohmann::json out = nlohmann::json::object();
    out["weight"] = numberAt<double>(node, "percent", 1.0);
    if (const auto id = node.find("view-id"); id != node.end()) {
        if (id->is_number_unsigned() && id->get<std::uint64_t>() == viewId) {
            found = true;
            return std::nullopt;
        }
        out["view-id"] = *id;
        return out;
    }
    for (const char* split : {"horizontal-split", "vertical-split"}) {
        const auto children = node.find(split);
        if (children == node.end() || !children->is_array()) continue;
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& child : *children) {
            if (auto left = pruned(child, viewId, found)) kept.push_back(std::move(*left));
        }
        if (kept.empty()) return std::nullopt;
        out[split] = std::move(kept);
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> layoutWithout(const nlohmann::json& layout, std::uint64_t viewId) {
    bool found = false;
    auto left = pruned(layout, viewId, found);
    if (!found) return std::nullopt;
    // The root stays a split, even an empty one: the workspace then tiles nothing.
    if (!left || left->contains("view-id")) {
        nlohmann::json root{{"vertical-split", nlohmann::json::array()}};
        if (left) root["vertical-split"].push_back(std::move(*left));
        return root;
    }
    left->erase("weight");
    return left;
}

}  // namespace qorl::wayfire
