// Readings of Hyprland's JSON replies: monitors as screens, clients as windows, the version, an option.
#include "platform/hyprland/HyprlandReplies.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace qorl::hyprland {
namespace {

std::optional<double> numberAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::string textAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagAt(const nlohmann::json& object, const char* key, bool fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<std::pair<double, double>> pairAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        return std::nullopt;
    }
    return std::pair{(*it)[0].get<double>(), (*it)[1].get<double>()};
}

}  // namespace

std::optional<std::uint64_t> parseAddress(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

std::string addressSelector(std::uint64_t address) {
    char text[32];
    std::snprintf(text, sizeof text, "address:0x%llx", static_cast<unsigned long long>(address));
    return text;
}

std::optional<Client> clientFrom(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto address = parseAddress(textAt(object, "address"));
    const auto at = pairAt(object, "at");
    const auto size = pairAt(object, "size");
    if (!address || !at || !size) return std::nullopt;
    Client client;
    client.address = *address;
    client.box = Frame{at->first, at->second, size->first, size->second};
    client.floating = flagAt(object, "floating", false);
    client.fullscreen = static_cast<int>(numberAt(object, "fullscreen").value_or(0));
    client.mapped = flagAt(object, "mapped", true);
    client.focusHistoryId = static_cast<int>(numberAt(object, "focusHistoryID").value_or(-1));
    client.monitor = static_cast<int>(numberAt(object, "monitor").value_or(-1));
    client.appId = textAt(object, "class");
    if (client.appId.empty()) client.appId = textAt(object, "initialClass");
    client.title = textAt(object, "title");
    if (const auto workspace = object.find("workspace"); workspace != object.end() && workspace->is_object()) {
        // Special workspaces have negative ids and names that start with "special:".
        client.special = numberAt(*workspace, "id").value_or(0) < 0 || textAt(*workspace, "name").starts_with("special:");
    }
    return client;
}

std::vector<Client> clientsInFocusOrder(const nlohmann::json& clients) {
    std::vector<Client> found;
    if (!clients.is_array()) return found;
    for (const nlohmann::json& object : clients) {
        auto client = clientFrom(object);
        if (client && client->mapped) found.push_back(std::move(*client));
    }
    std::stable_sort(found.begin(), found.end(), [](const Client& a, const Client& b) {
        const bool aFocused = a.focusHistoryId >= 0;
        const bool bFocused = b.focusHistoryId >= 0;
        if (aFocused != bFocused) return aFocused;
        return aFocused && a.focusHistoryId < b.focusHistoryId;
    });
    return found;
}

Frame logicalSize(double width, double height, double scale, int transform) {
    if (transform % 2 == 1) std::swap(width, height);
    if (!(scale > 0)) scale = 1;
    return Frame{0, 0, std::round(width / scale), std::round(height / scale)};
}

std::vector<Monitor> monitorsFrom(const nlohmann::json& monitors) {
    std::vector<Monitor> found;
    if (!monitors.is_array()) return found;
    for (const nlohmann::json& monitor : monitors) {
        if (!monitor.is_object() || flagAt(monitor, "disabled", false)) continue;
        const std::string mirror = textAt(monitor, "mirrorOf");
        if (!mirror.empty() && mirror != "none") continue;
        const auto x = numberAt(monitor, "x");
        const auto y = numberAt(monitor, "y");
        const auto width = numberAt(monitor, "width");
        const auto height = numberAt(monitor, "height");
        if (!x || !y || !width || !height) continue;
        Frame frame = logicalSize(*width, *height, numberAt(monitor, "scale").value_or(1),
                                  static_cast<int>(numberAt(monitor, "transform").value_or(0)));
        frame.x = *x;
        frame.y = *y;
        Frame visible = frame;
        if (const auto reserved = monitor.find("reserved");
            reserved != monitor.end() && reserved->is_array() && reserved->size() == 4 &&
            std::all_of(reserved->begin(), reserved->end(), [](const nlohmann::json& n) { return n.is_number(); })) {
            const double left = (*reserved)[0].get<double>();
            const double top = (*reserved)[1].get<double>();
            const double right = (*reserved)[2].get<double>();
            const double bottom = (*reserved)[3].get<double>();
            visible = Frame{frame.x + left, frame.y + top, std::max(0.0, frame.width - left - right),
                            std::max(0.0, frame.height - top - bottom)};
        }
        found.push_back(Monitor{static_cast<int>(numberAt(monitor, "id").value_or(-1)), textAt(monitor, "name"),
                                Screen{frame, visible}});
    }
    std::stable_sort(found.begin(), found.end(), [](const Monitor& a, const Monitor& b) {
        const Frame& f = a.screen.frame;
        const Frame& g = b.screen.frame;
        return f.x != g.x ? f.x < g.x : f.y < g.y;
    });
    return found;
}

std::optional<Monitor> monitorHolding(const std::vector<Monitor>& monitors, const Frame& frame) {
    const double cx = frame.x + frame.width / 2;
    const double cy = frame.y + frame.height / 2;
    const Monitor* best = nullptr;
    double bestArea = 0;
    for (const Monitor& monitor : monitors) {
        const Frame& m = monitor.screen.frame;
        if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height) return monitor;
        const double w = std::min(frame.x + frame.width, m.x + m.width) - std::max(frame.x, m.x);
        const double h = std::min(frame.y + frame.height, m.y + m.height) - std::max(frame.y, m.y);
        if (w > 0 && h > 0 && w * h > bestArea) {
            best = &monitor;
            bestArea = w * h;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<Version> versionFrom(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    std::string text = textAt(reply, "version");
    if (text.starts_with('v')) text.erase(0, 1);
    Version version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, *parts[i]);
        // The patch number may be missing; the major and minor numbers may not.
        if (error != std::errc{}) return i == 2 ? std::optional(version) : std::nullopt;
        at = next;
        if (at == end || *at != '.') return i >= 1 ? std::optional(version) : std::nullopt;
        ++at;
    }
    return version;
}

std::string versionText(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

std::optional<int> intOptionFrom(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    const auto value = numberAt(reply, "int");
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace qorl::hyprland
