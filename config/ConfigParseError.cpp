// The fixed sentences of the config reader's errors.
#include "config/ConfigParseError.hpp"

#include "actions/ConfigModels.hpp"
#include "common/TextElision.hpp"

namespace qorl {
namespace {

// Texts from the file are quoted by a bounded prefix: the sentence goes to the log and the editor.
struct Describe {
    // Turns a parse error into one sentence: description() visits the stored case, and the
    // overload for its type builds the text.
    std::string operator()(const ConfigParseError::InvalidJson& e) const { return "invalid JSON: " + e.message; }
    std::string operator()(const ConfigParseError::MissingField& e) const {
        return "missing field '" + e.field + "' in " + e.context;
    }
    std::string operator()(const ConfigParseError::UnknownActionType& e) const {
        return "unknown action type '" + unicode::logQuote(e.type) + "'";
    }
    std::string operator()(const ConfigParseError::NotAllowedInCycle& e) const {
        return "cycle steps cannot be type '" + unicode::logQuote(e.type) +
               "' - only actions that place a window on the screen can be cycled";
    }
    std::string operator()(const ConfigParseError::BadGaps& e) const {
        // The value is JSON text, so a string already brings its own quotes and none are added
        // here. The cast makes to_string print the limit without decimals.
        return "'gaps' is " + unicode::logQuote(e.value) + ", but it must be a whole number of pixels from 0 to " +
               std::to_string(static_cast<int>(kLargestGaps)) + " - write it as a number such as 8, or leave it out";
    }
    std::string operator()(const ConfigParseError::NotABoolean& e) const {
        return "'" + e.member + "' is " + unicode::logQuote(e.value) +
               ", but it must be true or false - write true to turn it on, or leave it out";
    }
    std::string operator()(const ConfigParseError::BadMember& e) const {
        // Empty can only mean missing, because the JSON text of a present member has at least one
        // character: an empty string is written as two quotes.
        if (e.value.empty()) return "'" + e.path + "' is missing - it must be " + e.expected;
        return "'" + e.path + "' is " + unicode::logQuote(e.value) + ", but it must be " + e.expected;
    }
    // The reason is itself a finished error sentence, so the path is put in front of it to show
    // which action failed.
    std::string operator()(const ConfigParseError::BadAction& e) const {
        return "'" + e.path + "' is not an action a shortcut could run: " + e.reason;
    }
};

}  // namespace

// std::visit needs an overload for every alternative, so a type added to Case does not compile
// until Describe handles it.
std::string ConfigParseError::description() const { return std::visit(Describe{}, case_); }

}  // namespace qorl
