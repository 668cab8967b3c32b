// What the GNOME Shell extension reports: the focused window and every monitor with its work area.
#include "platform/gnome/GnomeContext.hpp"

#include "platform/JsonReport.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace qorl::gnome {
namespace {

// A true JSON boolean; anything else is false.
bool flag(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Mutter's window types that are an application's own window, as the extension names them.
bool placeable(const std::string& type) {
    static constexpr std::array<std::string_view, 4> types{"normal", "dialog", "modal_dialog", "utility"};
    for (std::string_view known : types) {
        if (known == type) return true;
    }
    return false;
}

}  // namespace

Expected<std::vector<GnomeAppWindow>, std::string> readWindows(std::string_view json) {
    auto parsed = JsonReader::read(json);
    if (!parsed) return unexpected("It is not JSON: " + parsed.error());
    return reportedAppWindows(*parsed);
}

Expected<AppearedWindow, std::string> readAppeared(std::string_view json) {
    auto context = readContext(json);
    if (!context) return unexpected(context.error());
    auto parsed = readJsonObject(json);
    const auto window = parsed->find("window");
    if (window == parsed->end() || window->is_null()) return unexpected(std::string("It has no window."));
    auto read = reportedAppWindow(*window);
    if (!read) return unexpected(read.error());
    return AppearedWindow{std::move(context).value(), std::move(read).value()};
}

Expected<GnomeContext, std::string> readContext(std::string_view json) {
    auto parsed = readJsonObject(json);
    if (!parsed) return unexpected(parsed.error());
    const nlohmann::json& root = *parsed;
    GnomeContext context;
    auto window = reportedWindow(root);
    if (!window) return unexpected(window.error());
    if (*window) {
        const nlohmann::json& node = *(*window)->node;
        const auto type = node.find("type");
        if (type != node.end() && type->is_string() && placeable(type->get<std::string>())) {
            context.window = GnomeWindow{(*window)->id, (*window)->frame, flag(node, "fullScreen"), flag(node, "maximized")};
        }
    }
    const auto monitors = root.find("monitors");
    if (monitors == root.end() || !monitors->is_array()) return unexpected(std::string("It has no list of monitors."));
    std::size_t primaries = 0;
    for (const nlohmann::json& monitor : *monitors) {
        if (!monitor.is_object()) return unexpected(std::string("A monitor is not an object."));
        const auto frame = jsonFrame(monitor, "frame");
        const auto workArea = jsonFrame(monitor, "workArea");
        if (!frame || !workArea) return unexpected(std::string("A monitor has no frame or no work area."));
        const Screen screen{*frame, *workArea};
        const bool primary = flag(monitor, "primary");
        context.screens.insert(context.screens.begin() + static_cast<std::ptrdiff_t>(primary ? 0 : context.screens.size()),
                               screen);
        if (primary) ++primaries;
    }
    if (primaries > 1) return unexpected(std::string("It has more than one primary monitor."));
    return context;
}

}  // namespace qorl::gnome
