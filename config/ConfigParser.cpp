// Reads the config file's text into a configuration, strictly: the first problem rejects the whole file.
#include "config/ConfigParser.hpp"

#include "common/TextElision.hpp"
#include "config/JsonReader.hpp"
#include "actions/AppPlaces.hpp"
#include "keys/HotKeyStringParser.hpp"
#include "keys/ShortcutLookup.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorl::ConfigParser {
namespace {

using nlohmann::json;

template <typename T>
using Result = Expected<T, ConfigParseError>;

Result<Action> parseActionBody(const std::string& type, const json& object);

// The member as a text, or nothing when it is missing or not a string.
const std::string* stringMember(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

// An array whose every element is an object, or nothing.
const json* arrayOfObjectsMember(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_array()) return nullptr;
    for (const json& element : *it) {
        if (!element.is_object()) return nullptr;
    }
    return &*it;
}

// Booleans are not numbers here, though some JSON readers would convert them.
std::optional<double> numberMember(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// One of the words of the payload type E, from the member `field` of an action of kind `type`.
template <typename E>
Result<E> enumField(const char* field, const std::string& type, const json& object) {
    if (const std::string* word = stringMember(object, field)) {
        if (const auto value = fromRaw<E>(*word)) return *value;
    }
    return unexpected(ConfigParseError::missingField(field, "action '" + type + "'"));
}

template <typename E>
Result<Action> withEnumField(const char* field, const std::string& type, const json& object, Action (*make)(E)) {
    const auto value = enumField<E>(field, type, object);
    if (!value) return unexpected(value.error());
    return make(*value);
}

Result<Action> parseAction(const json& object, bool isTopLevel) {
    const std::string* type = stringMember(object, "type");
    if (type == nullptr) return unexpected(ConfigParseError::missingField("type", "action"));
    auto action = parseActionBody(*type, object);
    if (action && !isTopLevel && !isPlacement(*action)) {
        return unexpected(ConfigParseError::notAllowedInCycle(*type));
    }
    return action;
}

Result<Action> parseCustom(const json& object) {
    const auto x = numberMember(object, "x");
    const auto y = numberMember(object, "y");
    const auto w = numberMember(object, "w");
    const auto h = numberMember(object, "h");
    if (!x || !y || !w || !h) return unexpected(ConfigParseError::missingField("x/y/w/h", "action 'custom'"));
    return Action::custom(*x, *y, *w, *h);
}

Result<Action> parseCycle(const json& object) {
    const json* steps = arrayOfObjectsMember(object, "steps");
    if (steps == nullptr) return unexpected(ConfigParseError::missingField("steps", "action 'cycle'"));
    std::vector<Action> actions;
    actions.reserve(steps->size());
    for (const json& step : *steps) {
        auto action = parseAction(step, /*isTopLevel=*/false);
        if (!action) return unexpected(action.error());
        actions.push_back(std::move(action).value());
    }
    return Action::cycle(std::move(actions));
}

Result<Action> parseActionBody(const std::string& type, const json& object) {
    using K = Action::Kind;
    if (type == "maximize") return Action::fullscreen();
    const auto kind = kindFromName(type);
    if (!kind) return unexpected(ConfigParseError::unknownActionType(type));
    switch (*kind) {
    case K::fullscreen: return Action::fullscreen();
    case K::almostMaximize: return Action::almostMaximize();
    case K::half: return withEnumField("side", type, object, &Action::half);
    case K::quarter: return withEnumField("corner", type, object, &Action::quarter);
    case K::third: return withEnumField("position", type, object, &Action::third);
    case K::twoThirds: return withEnumField("position", type, object, &Action::twoThirds);
    case K::fourth: return withEnumField("position", type, object, &Action::fourth);
    case K::threeFourths: return withEnumField("position", type, object, &Action::threeFourths);
    case K::sixth: return withEnumField("position", type, object, &Action::sixth);
    case K::custom: return parseCustom(object);
    case K::cycle: return parseCycle(object);
    case K::maximizeHeight: return Action::maximizeHeight();
    case K::larger: return Action::larger();
    case K::smaller: return Action::smaller();
    case K::moveToCenter: return Action::moveToCenter();
    case K::moveToEdge: return withEnumField("edge", type, object, &Action::moveToEdge);
    case K::nextScreen: return Action::nextScreen();
    case K::previousScreen: return Action::previousScreen();
    case K::restore: return Action::restore();
    }
    return unexpected(ConfigParseError::unknownActionType(type));
}

Result<ShortcutBinding> parseBinding(const json& object) {
    const std::string* keys = stringMember(object, "keys");
    if (keys == nullptr) return unexpected(ConfigParseError::missingField("keys", "shortcut"));
    const auto actionMember = object.find("action");
    if (actionMember == object.end() || !actionMember->is_object()) {
        return unexpected(ConfigParseError::missingField("action", "shortcut '" + unicode::logQuote(*keys) + "'"));
    }
    auto action = parseAction(*actionMember, /*isTopLevel=*/true);
    if (!action) return unexpected(action.error());
    return ShortcutBinding{*keys, std::move(action).value()};
}

// How an error sentence shows a member's value: scalars as written, lists and objects by their brackets alone,
// so that a long list costs nothing to name.
std::string shown(const json& value) {
    if (value.is_array()) return value.empty() ? "[]" : "[\u2026]";
    if (value.is_object()) return value.empty() ? "{}" : "{\u2026}";
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

ConfigParseError badMember(const std::string& path, const json* value, std::string expected) {
    return ConfigParseError::badMember(path, value == nullptr ? "" : shown(*value), std::move(expected));
}

const json* member(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Blank text, or text with spaces around it, names no app and calls no layout.
bool isTrimmedAndNotEmpty(const std::string& text) { return !text.empty() && !AppPlaces::hasSpacesAround(text); }

Result<AppPlace> parsePlace(const json& element, const std::string& path, bool inLayout) {
    if (!element.is_object()) {
        return unexpected(badMember(path, &element, "an object with an \"app\" and an \"action\""));
    }
    const json* app = member(element, "app");
    if (app == nullptr || !app->is_string() || !isTrimmedAndNotEmpty(app->get_ref<const std::string&>())) {
        return unexpected(badMember(path + ".app", app,
                                    "the app's id without spaces around it, such as \"firefox\" - 'qorl windows' "
                                    "lists the ids of the open windows"));
    }
    if (AppPlaces::hasNul(app->get_ref<const std::string&>())) {
        return unexpected(badMember(path + ".app", app,
                                    "the app's id without a NUL character in it, such as \"firefox\" - 'qorl windows' "
                                    "lists the ids of the open windows"));
    }
    const json* action = member(element, "action");
    if (action == nullptr || !action->is_object()) {
        return unexpected(badMember(path + ".action", action,
                                    "an action written as in a shortcut, such as {\"type\": \"half\", \"side\": \"left\"}"));
    }
    auto parsed = parseAction(*action, /*isTopLevel=*/true);
    if (!parsed) return unexpected(ConfigParseError::badAction(path + ".action", parsed.error().description()));
    AppPlace place{app->get<std::string>(), std::move(parsed).value()};

    if (const json* display = member(element, "display")) {
        // Booleans are not numbers here either.
        const bool whole = display->is_number() && std::floor(display->get<double>()) == display->get<double>();
        if (!whole || display->get<double>() < 1 || display->get<double>() > AppPlaces::largestDisplay) {
            return unexpected(badMember(path + ".display", display,
                                        "a whole number from 1 to 100, 1 being the leftmost display - or leave it "
                                        "out for the display the window is on"));
        }
        place.display = display->get<int>();
    }

    if (const json* launch = member(element, "launch")) {
        if (!inLayout) {
            return unexpected(badMember(path + ".launch", launch,
                                        "left out - only the places of a layout start their app"));
        }
        if (!launch->is_boolean()) {
            return unexpected(badMember(path + ".launch", launch,
                                        "true or false - write true to start the app when none of its windows is open"));
        }
        place.launch = launch->get<bool>();
    }
    return place;
}

// The layouts read so far, and each name's key with the index of the layout called so.
struct LayoutsSoFar {
    const std::vector<Layout>& layouts;
    std::unordered_map<std::string, std::size_t>& names;
};

Result<Layout> parseLayout(const json& element, const std::string& path, const LayoutsSoFar& before) {
    if (!element.is_object()) {
        return unexpected(badMember(path, &element, "an object with a \"name\", \"keys\" and \"places\""));
    }
    Layout layout;
    const json* name = member(element, "name");
    if (name == nullptr || !name->is_string() || !isTrimmedAndNotEmpty(name->get_ref<const std::string&>())) {
        return unexpected(badMember(path + ".name", name, "a name without spaces around it, such as \"coding\""));
    }
    layout.name = name->get<std::string>();
    // One look-up per layout, however many there are.
    const auto [earlier, isNew] = before.names.try_emplace(AppPlaces::layoutNameKey(layout.name), before.layouts.size());
    if (!isNew) {
        const std::size_t i = earlier->second;
        return unexpected(badMember(path + ".name", name,
                                    "a name of its own: layouts[" + std::to_string(i) + "] is called '" +
                                        unicode::logQuote(before.layouts[i].name) + "' (names are told apart by more "
                                        "than upper and lower case)"));
    }

    // Without keys the layout runs from the menu and `qorl layout` alone.
    if (const json* keys = member(element, "keys"); keys != nullptr) {
        if (!keys->is_string()) {
            return unexpected(badMember(path + ".keys", keys, "keys written as in a shortcut, such as \"ctrl+alt+1\""));
        }
        if (const auto parsed = HotKeyStringParser::parse(keys->get_ref<const std::string&>()); !parsed) {
            return unexpected(badMember(path + ".keys", keys,
                                        "keys written as in a shortcut, such as \"ctrl+alt+1\": " +
                                            ShortcutLookup::describe(parsed.error())));
        }
        layout.keys = keys->get<std::string>();
    }

    const json* places = member(element, "places");
    if (places == nullptr || !places->is_array() || places->empty()) {
        return unexpected(badMember(path + ".places", places,
                                    "a list of one or more places, each an object with an \"app\" and an \"action\""));
    }
    layout.places.reserve(places->size());
    for (std::size_t i = 0; i < places->size(); ++i) {
        auto place = parsePlace((*places)[i], path + ".places[" + std::to_string(i) + "]", /*inLayout=*/true);
        if (!place) return unexpected(place.error());
        layout.places.push_back(std::move(place).value());
    }
    return layout;
}

// The optional top-level lists "apps" and "layouts".
Result<QorlConfig> parsePlaces(const json& document, QorlConfig config) {
    if (const json* apps = member(document, "apps")) {
        if (!apps->is_array()) {
            return unexpected(badMember("apps", apps, "a list of app places, each an object with an \"app\" and an \"action\""));
        }
        config.apps.reserve(apps->size());
        for (std::size_t i = 0; i < apps->size(); ++i) {
            auto place = parsePlace((*apps)[i], "apps[" + std::to_string(i) + "]", /*inLayout=*/false);
            if (!place) return unexpected(place.error());
            config.apps.push_back(std::move(place).value());
        }
    }
    if (const json* layouts = member(document, "layouts")) {
        if (!layouts->is_array()) {
            return unexpected(badMember("layouts", layouts,
                                        "a list of layouts, each an object with a \"name\", \"keys\" and \"places\""));
        }
        config.layouts.reserve(layouts->size());
        std::unordered_map<std::string, std::size_t> names;
        names.reserve(layouts->size());
        for (std::size_t i = 0; i < layouts->size(); ++i) {
            auto layout = parseLayout((*layouts)[i], "layouts[" + std::to_string(i) + "]", {config.layouts, names});
            if (!layout) return unexpected(layout.error());
            config.layouts.push_back(std::move(layout).value());
        }
    }
    return config;
}

Result<QorlConfig> parseDocument(const json& document) {
    if (!document.is_object()) return unexpected(ConfigParseError::invalidJSON("top level is not an object"));

    const json* shortcuts = arrayOfObjectsMember(document, "shortcuts");
    if (shortcuts == nullptr) return unexpected(ConfigParseError::missingField("shortcuts", "top level"));

    QorlConfig config;
    if (const auto gaps = document.find("gaps"); gaps != document.end()) {
        // Booleans are not numbers here either.
        if (!gaps->is_number() || !isValidGaps(gaps->get<double>())) {
            return unexpected(ConfigParseError::badGaps(gaps->dump(-1, ' ', false, json::error_handler_t::replace)));
        }
        config.gaps = gaps->get<double>();
    }
    if (const auto across = document.find("acrossDisplays"); across != document.end()) {
        if (!across->is_boolean()) {
            return unexpected(ConfigParseError::notABoolean(
                "acrossDisplays", across->dump(-1, ' ', false, json::error_handler_t::replace)));
        }
        config.acrossDisplays = across->get<bool>();
    }
    config.shortcuts.reserve(shortcuts->size());
    for (const json& element : *shortcuts) {
        auto binding = parseBinding(element);
        if (!binding) return unexpected(binding.error());
        config.shortcuts.push_back(std::move(binding).value());
    }
    return parsePlaces(document, std::move(config));
}

// Items joined for one log line, the first few of a long list and how many more.
std::string listed(const std::vector<std::string>& items) {
    constexpr std::size_t shown = 10;
    std::string line;
    for (std::size_t i = 0; i < items.size() && i < shown; ++i) {
        if (i > 0) line += ", ";
        line += items[i];
    }
    if (items.size() > shown) line += " and " + std::to_string(items.size() - shown) + " more";
    return line;
}

// The layouts whose keys a shortcut or an earlier layout has, in one line, or nothing: the shortcut runs, or
// the first layout.
std::string shadowedLayouts(const QorlConfig& config) {
    if (config.layouts.empty()) return {};
    // The shortcuts' own comparison, over the shortcuts followed by the layouts' keys.
    std::vector<ShortcutBinding> bindings;
    bindings.reserve(config.shortcuts.size() + config.layouts.size());
    for (const ShortcutBinding& shortcut : config.shortcuts) bindings.push_back({shortcut.keys, Action::restore()});
    for (const Layout& layout : config.layouts) bindings.push_back({layout.keys, Action::restore()});
    const auto layoutAt = [&](const ShortcutBinding* binding) -> const Layout* {
        const auto index = static_cast<std::size_t>(binding - bindings.data());
        return index < config.shortcuts.size() ? nullptr : &config.layouts[index - config.shortcuts.size()];
    };
    std::vector<std::string> items;
    for (const ShortcutLookup::Shadowed& s : ShortcutLookup::shadowed(bindings)) {
        const Layout* layout = layoutAt(s.binding);
        if (layout == nullptr) continue;
        const Layout* by = layoutAt(s.by);
        items.push_back("'" + unicode::logQuote(layout->name) + "' (" +
                        (by == nullptr ? "the shortcut '" + unicode::logQuote(s.by->keys) + "'"
                                       : "the layout '" + unicode::logQuote(by->name) + "'") +
                        ")");
    }
    if (items.empty()) return {};
    return "these layouts do not run by their keys, since a shortcut or a layout before them has the same keys: " +
           listed(items);
}

}  // namespace

Expected<Action, ConfigParseError> parseAction(std::string_view bytes) {
    const auto document = JsonReader::read(bytes);
    if (!document) return unexpected(ConfigParseError::invalidJSON(document.error()));
    if (!document->is_object()) return unexpected(ConfigParseError::invalidJSON("the action is not an object"));
    return parseAction(*document, /*isTopLevel=*/true);
}

Expected<QorlConfig, ConfigParseError> parse(std::string_view bytes) {
    const auto document = JsonReader::read(bytes);
    if (!document) return unexpected(ConfigParseError::invalidJSON(document.error()));
    return parseDocument(*document);
}

Expected<LoadedConfig, ConfigParseError> parseWithWarnings(std::string_view bytes) {
    const auto document = JsonReader::readDocument(bytes);
    if (!document) return unexpected(ConfigParseError::invalidJSON(document.error()));
    auto config = parseDocument(document->value);
    if (!config) return unexpected(config.error());

    LoadedConfig loaded{std::move(config).value(), {}};
    // A member written three times is named once.
    std::vector<std::string> repeated;
    std::set<std::string> named;
    for (const std::string& path : document->repeatedMembers) {
        if (named.insert(path).second) repeated.push_back(path);
    }
    if (!repeated.empty()) {
        loaded.warnings.push_back("the config file writes these members more than once in one object, and only the "
                                  "last of each counts: " + listed(repeated));
    }
    std::vector<std::string> shadowed;
    for (const ShortcutLookup::Shadowed& s : ShortcutLookup::shadowed(loaded.config.shortcuts)) {
        std::string item = "'" + unicode::logQuote(s.binding->keys) + "'";
        if (s.binding->keys != s.by->keys) item += " (as '" + unicode::logQuote(s.by->keys) + "')";
        shadowed.push_back(std::move(item));
    }
    if (!shadowed.empty()) {
        loaded.warnings.push_back("these shortcuts never run, since one before them in the config file has the same "
                                  "keys: " + listed(shadowed));
    }
    if (auto line = shadowedLayouts(loaded.config); !line.empty()) loaded.warnings.push_back(std::move(line));
    return loaded;
}

}  // namespace qorl::ConfigParser
