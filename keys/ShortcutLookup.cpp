// Finds the binding that a key press of the given keys would run, as the listener matches it.
#include "keys/ShortcutLookup.hpp"

#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "keys/HotKeyStringParser.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

std::vector<Shadowed> shadowed(const std::vector<ShortcutBinding>& bindings) {
    // By modifiers and key: a code, or a character in composed form, since the listener compares a key
    // press's composed character byte for byte. One look-up per binding, however long the list.
    std::map<std::pair<std::uint32_t, std::string>, const ShortcutBinding*> first;
    std::vector<Shadowed> found;
    for (const ShortcutBinding& binding : bindings) {
        const auto parsed = HotKeyStringParser::parse(binding.keys);
        if (!parsed) continue;
        const auto* code = parsed->target.asKeyCode();
        std::string key = code ? "#" + std::to_string(code->code) : "'" + unicode::toNfc(parsed->target.asCharacter()->text);
        const auto [at, isFirst] = first.try_emplace({parsed->modifiers, std::move(key)}, &binding);
        if (!isFirst) found.push_back({&binding, at->second});
    }
    return found;
}

}  // namespace qorl::ShortcutLookup
