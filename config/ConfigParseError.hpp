// The config reader's error: which problem stopped the read, and the sentence the user is shown for it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qorl {

class ConfigParseError {
public:
    // The text is not JSON, or its top level is not an object; carries the JSON reader's own words.
    struct InvalidJson {
        std::string message;
        friend bool operator==(const InvalidJson&, const InvalidJson&) = default;
    };
    // A member is missing, has the wrong type or holds a word that is not allowed.
    struct MissingField {
        std::string field;
        std::string context;
        friend bool operator==(const MissingField&, const MissingField&) = default;
    };
    struct UnknownActionType {
        std::string type;
        friend bool operator==(const UnknownActionType&, const UnknownActionType&) = default;
    };
    // A cycle step that does not place a window from the screen alone.
    struct NotAllowedInCycle {
        std::string type;
        friend bool operator==(const NotAllowedInCycle&, const NotAllowedInCycle&) = default;
    };
    // The top-level "gaps" is not a whole number of pixels in range; carries the member's JSON text.
    struct BadGaps {
        std::string value;
        friend bool operator==(const BadGaps&, const BadGaps&) = default;
    };
    // A top-level switch such as "acrossDisplays" holds something other than true or false; carries the
    // member's name and JSON text.
    struct NotABoolean {
        std::string member;
        std::string value;
        friend bool operator==(const NotABoolean&, const NotABoolean&) = default;
    };
    // A member of "apps" or "layouts" is missing or holds what it cannot; carries the member's path
    // ("layouts[1].places[0].display"), its JSON text (empty when it is missing) and what it must be.
    struct BadMember {
        std::string path;
        std::string value;
        std::string expected;
        friend bool operator==(const BadMember&, const BadMember&) = default;
    };
    // An action of "apps" or "layouts" that a shortcut could not have either; carries the member's path and
    // the sentence of the action's own error.
    struct BadAction {
        std::string path;
        std::string reason;
        friend bool operator==(const BadAction&, const BadAction&) = default;
    };
    using Case = std::variant<InvalidJson, MissingField, UnknownActionType, NotAllowedInCycle, BadGaps, NotABoolean,
                              BadMember, BadAction>;

    static ConfigParseError invalidJSON(std::string message) { return ConfigParseError(InvalidJson{std::move(message)}); }
    static ConfigParseError missingField(std::string field, std::string context) {
        return ConfigParseError(MissingField{std::move(field), std::move(context)});
    }
    static ConfigParseError unknownActionType(std::string type) {
        return ConfigParseError(UnknownActionType{std::move(type)});
    }
    static ConfigParseError notAllowedInCycle(std::string type) {
        return ConfigParseError(NotAllowedInCycle{std::move(type)});
    }

    static ConfigParseError badGaps(std::string value) { return ConfigParseError(BadGaps{std::move(value)}); }
    static ConfigParseError notABoolean(std::string member, std::string value) {
        return ConfigParseError(NotABoolean{std::move(member), std::move(value)});
    }

    static ConfigParseError badMember(std::string path, std::string value, std::string expected) {
        return ConfigParseError(BadMember{std::move(path), std::move(value), std::move(expected)});
    }
    static ConfigParseError badAction(std::string path, std::string reason) {
        return ConfigParseError(BadAction{std::move(path), std::move(reason)});
    }

    const Case& value() const noexcept { return case_; }

    // The sentence that the log and the editor show.
    std::string description() const;

    friend bool operator==(const ConfigParseError&, const ConfigParseError&) = default;

private:
    explicit ConfigParseError(Case c) : case_(std::move(c)) {}

    Case case_;
};

}  // namespace qorl
