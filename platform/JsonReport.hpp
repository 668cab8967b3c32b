// What a desktop's JSON report holds, read the same way by the KWin and GNOME backends: the report as an
// object, its window, and frames ({"x":…,"y":…,"width":…,"height":…}).
#pragma once

#include "actions/Frame.hpp"
#include "common/Expected.hpp"
#include "config/JsonReader.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {

// The frame under `key`; nothing when it is missing, a field is not a number, or a size is negative.
inline std::optional<Frame> jsonFrame(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    Frame frame;
    for (auto [field, value] : {std::pair{"x", &frame.x}, std::pair{"y", &frame.y}, std::pair{"width", &frame.width},
                                std::pair{"height", &frame.height}}) {
        const auto f = it->find(field);
        if (f == it->end() || !f->is_number()) return std::nullopt;
        *value = f->get<double>();
    }
    if (frame.width < 0 || frame.height < 0) return std::nullopt;
    return frame;
}

// The report, or a sentence saying why it is not a JSON object.
inline Expected<nlohmann::json, std::string> readJsonObject(std::string_view text) {
    auto parsed = JsonReader::read(text);
    if (!parsed) return unexpected("It is not JSON: " + parsed.error());
    if (!parsed->is_object()) return unexpected(std::string("It is not a JSON object."));
    return std::move(parsed).value();
}

struct ReportedWindow {
    std::string id;
    Frame frame;
    const nlohmann::json* node;  // the window's object in the report, for what else the desktop tells of it
};

// The report's "window": nothing when it is absent or null, a sentence when it is not an object with an id
// and a frame.
inline Expected<std::optional<ReportedWindow>, std::string> reportedWindow(const nlohmann::json& report) {
    const auto window = report.find("window");
    if (window == report.end() || window->is_null()) return std::optional<ReportedWindow>();
    if (!window->is_object()) return unexpected(std::string("Its window is not an object."));
    const auto id = window->find("id");
    const auto frame = jsonFrame(*window, "frame");
    if (id == window->end() || !id->is_string() || id->get_ref<const std::string&>().empty() || !frame) {
        return unexpected(std::string("Its window has no id or no frame."));
    }
    return std::optional<ReportedWindow>(ReportedWindow{id->get<std::string>(), *frame, &*window});
}

// A window as the app rules see it, with the desktop's id and its frame at the report.
struct ReportedAppWindow {
    std::string id;
    Frame frame;
    std::string appId;
    std::string title;
    bool placeable = false;

    friend bool operator==(const ReportedAppWindow&, const ReportedAppWindow&) = default;
};

// One window of a list: an object with an id and a frame; its app id and title are empty and it is not for
// placing unless the desktop says otherwise.
inline Expected<ReportedAppWindow, std::string> reportedAppWindow(const nlohmann::json& node) {
    if (!node.is_object()) return unexpected(std::string("A window is not an object."));
    const auto id = node.find("id");
    const auto frame = jsonFrame(node, "frame");
    if (id == node.end() || !id->is_string() || id->get_ref<const std::string&>().empty() || !frame) {
        return unexpected(std::string("A window has no id or no frame."));
    }
    const auto text = [&](const char* key) {
        const auto it = node.find(key);
        return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto placeable = node.find("placeable");
    return ReportedAppWindow{id->get<std::string>(), *frame, text("appId"), text("title"),
                             placeable != node.end() && placeable->is_boolean() && placeable->get<bool>()};
}

// A list of such windows; a sentence for the first that is not one.
inline Expected<std::vector<ReportedAppWindow>, std::string> reportedAppWindows(const nlohmann::json& list) {
    if (!list.is_array()) return unexpected(std::string("It is not a list of windows."));
    std::vector<ReportedAppWindow> windows;
    for (const nlohmann::json& node : list) {
        auto window = reportedAppWindow(node);
        if (!window) return unexpected(window.error());
        windows.push_back(std::move(window).value());
    }
    return windows;
}

}  // namespace qorl
