// Finds the binding that a key press of the given keys would run, as the listener matches it.
#include "keys/ShortcutLookup.hpp"

#include "common/TextElision.hpp"
#include "keys/HotKeyStringParser.hpp"

namespace qorl::ShortcutLookup {

std::string describe(const HotKeyParseError& error) {
    switch (error.kind) {
    case HotKeyParseError::Kind::unknownToken:
        return "'" + unicode::logQuote(error.text) + "' is neither a modifier (ctrl, alt, shift, cmd) nor a key.";
    case HotKeyParseError::Kind::noKeyToken:
        return "'" + unicode::logQuote(error.text) + "' names no key, only modifiers.";
    case HotKeyParseError::Kind::empty:
        break;
    }
    return "The keys are empty; write them as in the config file, such as ctrl+cmd+up.";
}

Expected<const ShortcutBinding*, std::string> find(const std::vector<ShortcutBinding>& bindings, std::string_view keys) {
    const auto wanted = HotKeyStringParser::parse(keys);
    if (!wanted) return unexpected(describe(wanted.error()));
    for (const ShortcutBinding& binding : bindings) {
        const auto parsed = HotKeyStringParser::parse(binding.keys);
        if (parsed && *parsed == *wanted) return &binding;
    }
    return unexpected("No shortcut of the loaded config has the keys '" + unicode::logQuote(keys) + "'.");
}

}  // namespace qorl::ShortcutLookup
