// Reads the config file's text into a configuration, strictly: the first problem rejects the whole file.
#include "config/ConfigParser.hpp"

#include "common/TextElision.hpp"
#include "config/JsonReader.hpp"
#include "keys/ShortcutLookup.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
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
    return config;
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
    return loaded;
}

}  // namespace qorl::ConfigParser
