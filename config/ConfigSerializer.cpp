// Writes a configuration as the config file's text: one line per binding, each action on that line.
#include "config/ConfigSerializer.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstddef>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl::ConfigSerializer {
namespace {

// A JSON string literal: quotes, backslashes and control characters escaped, the slash and
// everything beyond ASCII written as they are. Bytes that are not UTF-8 become U+FFFD.
std::string encodeText(std::string_view text) {
    return nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

// The shortest JSON number that reads back as the same double. A JSON "-0" would read back as the
// integer zero, so the sign of zero is kept with a fraction. Numbers that are not finite have no
// JSON form; they are written as null, which the reader refuses rather than misreads.
std::string encodeNumber(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0 && std::signbit(value)) return "-0.0";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <typename E>
std::pair<std::string_view, std::string> word(std::string_view name, E value) {
    return {name, encodeText(toRaw(value))};
}

std::string object(const Action& action) {
    using K = Action::Kind;
    std::vector<std::pair<std::string_view, std::string>> members;
    members.emplace_back("type", encodeText(kindName(action.kind())));
    switch (action.kind()) {
    case K::half: members.push_back(word("side", action.side())); break;
    case K::quarter: members.push_back(word("corner", action.corner())); break;
    case K::third:
    case K::twoThirds: members.push_back(word("position", action.thirdPosition())); break;
    case K::fourth: members.push_back(word("position", action.fourthPosition())); break;
    case K::threeFourths: members.push_back(word("position", action.threeFourthsPosition())); break;
    case K::sixth: members.push_back(word("position", action.sixthPosition())); break;
    case K::moveToEdge: members.push_back(word("edge", action.edge())); break;
    case K::custom: {
        const auto& r = action.customRect();
        members.emplace_back("x", encodeNumber(r.x));
        members.emplace_back("y", encodeNumber(r.y));
        members.emplace_back("w", encodeNumber(r.w));
        members.emplace_back("h", encodeNumber(r.h));
        break;
    }
    case K::cycle: {
        std::string steps = "[ ";
        for (std::size_t i = 0; i < action.steps().size(); ++i) {
            if (i > 0) steps += ", ";
            steps += object(action.steps()[i]);
        }
        steps += " ]";
        members.emplace_back("steps", std::move(steps));
        break;
    }
    case K::fullscreen:
    case K::almostMaximize:
    case K::maximizeHeight:
    case K::larger:
    case K::smaller:
    case K::moveToCenter:
    case K::nextScreen:
    case K::previousScreen:
    case K::restore: break;
    }

    std::string text = "{ ";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ", ";
        text += encodeText(members[i].first);
        text += ": ";
        text += members[i].second;
    }
    text += " }";
    return text;
}

// One place on one line; "display" and "launch" only when set.
std::string place(const AppPlace& place) {
    std::string text = "{ \"app\": " + encodeText(place.app) + ", \"action\": " + object(place.action);
    if (place.display) text += ", \"display\": " + std::to_string(*place.display);
    if (place.launch) text += ", \"launch\": true";
    return text + " }";
}

std::string apps(const std::vector<AppPlace>& apps) {
    std::string text = "  \"apps\": [\n";
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (i > 0) text += ",\n";
        text += "    " + place(apps[i]);
    }
    return text + "\n  ]";
}

// A layout over several lines, one for each place, as a cycle's steps would be if they were long.
std::string layouts(const std::vector<Layout>& layouts) {
    std::string text = "  \"layouts\": [\n";
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const Layout& layout = layouts[i];
        if (i > 0) text += ",\n";
        text += "    {\n      \"name\": " + encodeText(layout.name) + ",\n";
        if (!layout.keys.empty()) text += "      \"keys\": " + encodeText(layout.keys) + ",\n";
        text += "      \"places\": [";
        for (std::size_t k = 0; k < layout.places.size(); ++k) {
            text += k > 0 ? ",\n" : "\n";
            text += "        " + place(layout.places[k]);
        }
        text += layout.places.empty() ? "]\n    }" : "\n      ]\n    }";
    }
    return text + "\n  ]";
}

}  // namespace

std::string serialize(const Action& action) { return object(action); }

std::string serialize(const QorlConfig& config) {
    // The settings are written only when set, so that a file without them stays as it was.
    std::string settings = config.gaps == 0 ? "" : "  \"gaps\": " + encodeNumber(config.gaps) + ",\n";
    if (config.acrossDisplays) settings += "  \"acrossDisplays\": true,\n";
    std::string text = "{\n" + settings + "  \"shortcuts\": [";
    for (std::size_t i = 0; i < config.shortcuts.size(); ++i) {
        const ShortcutBinding& binding = config.shortcuts[i];
        text += i > 0 ? ",\n" : "\n";
        text += "    { \"keys\": ";
        text += encodeText(binding.keys);
        text += ", \"action\": ";
        text += object(binding.action);
        text += " }";
    }
    text += config.shortcuts.empty() ? "]" : "\n  ]";
    // Like the settings, the lists of places are written only when they hold any.
    if (!config.apps.empty()) text += ",\n" + apps(config.apps);
    if (!config.layouts.empty()) text += ",\n" + layouts(config.layouts);
    return text + "\n}\n";
}

}  // namespace qorl::ConfigSerializer
