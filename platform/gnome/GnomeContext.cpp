// What the GNOME Shell extension reports: the focused window and every monitor with its work area.
#include "platform/gnome/GnomeContext.hpp"

#include "config/JsonReader.hpp"
#include "platform/JsonFrame.hpp"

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

Expected<GnomeContext, std::string> readContext(std::string_view json) {
    auto parsed = JsonReader::read(json);
    if (!parsed) return unexpected("It is not JSON: " + parsed.error());
    if (!parsed->is_object()) return unexpected(std::string("It is not a JSON object."));
    const nlohmann::json& root = *parsed;
    GnomeContext context;
    const auto window = root.find("window");
    if (window != root.end() && !window->is_null()) {
        if (!window->is_object()) return unexpected(std::string("Its window is not an object."));
        const auto id = window->find("id");
        const auto frame = jsonFrame(*window, "frame");
        if (id == window->end() || !id->is_string() || id->get_ref<const std::string&>().empty() || !frame) {
            return unexpected(std::string("Its window has no id or no frame."));
        }
        const auto type = window->find("type");
        if (type != window->end() && type->is_string() && placeable(type->get<std::string>())) {
            context.window = GnomeWindow{id->get<std::string>(), *frame, flag(*window, "fullScreen"),
                                         flag(*window, "maximized")};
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
