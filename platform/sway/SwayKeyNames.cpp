// A shortcut of the grammar as the key text of a sway binding ("Mod4+Ctrl+Left", "Mod1+comma").
#include "platform/sway/SwayKeyNames.hpp"

#include "platform/XkbKeyNames.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qorl::sway {

// Appends a prefix for each modifier bit that is set, then the key's name; without a name the
// prefixes are dropped and a sentence is returned.
Expected<std::string, std::string> bindsymKeys(const ParsedHotKey& hotKey) {
    std::string keys;
    // The table's order, not the press order, fixes the text, so equal shortcuts give equal map
    // keys in SwayKeyTap: shift with command gives "Mod4+Shift+".
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "Mod4+"},
        {ModifierMask::option, "Mod1+"},
        {ModifierMask::control, "Ctrl+"},
        {ModifierMask::shift, "Shift+"},
    }};
    for (const auto& [bit, name] : modifiers) {
        if ((hotKey.modifiers & bit) != 0) keys += name;
    }
    const auto name = xkbKeyName(hotKey.target);
    if (name) return keys.append(*name);
    if (const auto* code = hotKey.target.asKeyCode()) {
        return unexpected("The key with code " + std::to_string(code->code) + " has no name in sway.");
    }
    // Reached only when asKeyCode() gave null, so this relies on the target then being a
    // character.
    return unexpected("The key \"" + hotKey.target.asCharacter()->text + "\" has no key name that sway could bind.");
}

}  // namespace qorl::sway
