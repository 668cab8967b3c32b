// A shortcut of the grammar as GNOME's accelerator text ("<Super><Control>Left", "<Alt>comma").
#include "platform/gnome/GnomeKeys.hpp"

#include "platform/XkbKeyNames.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qorl::gnome {

// Builds the text from the front: a fixed table adds the modifiers in one order, since the mask
// says which are held and not how they were typed, and the key's xkb name ends it. Command and
// control with the left arrow thus give "<Super><Control>Left". A key without such a name yields
// an error sentence and no partial text.
Expected<std::string, std::string> gnomeAccelerator(const ParsedHotKey& hotKey) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "<Super>"},
        {ModifierMask::control, "<Control>"},
        {ModifierMask::option, "<Alt>"},
        {ModifierMask::shift, "<Shift>"},
    }};
    std::string accelerator;
    for (const auto& [bit, name] : modifiers) {
        if ((hotKey.modifiers & bit) != 0) accelerator += name;
    }
    const auto name = xkbKeyName(hotKey.target);
    if (name) return accelerator.append(*name);
    if (const auto* code = hotKey.target.asKeyCode()) {
        return unexpected("The key with code " + std::to_string(code->code) + " has no name in GNOME.");
    }
    return unexpected("The key \"" + hotKey.target.asCharacter()->text + "\" has no key name that GNOME could grab.");
}

}  // namespace qorl::gnome
