// Shortcuts as the user sees and presses them: recorded text, the words shown, menu key equivalents.
#pragma once

#include "keys/HotKey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorl {

struct MenuKeyEquivalent {
    std::string key;             // UTF-8; the arrows are U+F700..U+F703; empty for an unknown key code
    std::uint64_t modifiers = 0;  // EventModifierFlags bits

    friend bool operator==(const MenuKeyEquivalent&, const MenuKeyEquivalent&) = default;
};

namespace HotKeyFormatter {

// A recorded key press as shortcut text, or nothing when the grammar cannot express it.
std::optional<std::string> keysString(std::uint64_t modifiers, std::uint16_t keyCode,
                                      std::optional<std::string_view> characters);

// The desktop's modifier words in its order, Ctrl+Alt+Shift+Super+, then the key (upper-cased
// character, arrow symbol, or "?" for a key code without a name): "Ctrl+Super+←".
std::string displayText(const ParsedHotKey& hotKey);

MenuKeyEquivalent menuKeyEquivalent(const ParsedHotKey& hotKey);

}  // namespace HotKeyFormatter
}  // namespace qorl
