// A shortcut of the grammar as KDE's key text ("Meta+Ctrl+Left", "Meta+Alt+U").
#include "platform/kwin/KWinKeys.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qorl::kwin {

// Builds the text from left to right, modifiers first and in the array's order, whatever order the
// bits were given in, then the key. Command and control with leftArrow give "Meta+Ctrl+Left". A
// key code missing from the names table ends in an error, not in a text without a key.
Expected<std::string, std::string> kdeKeys(const ParsedHotKey& hotKey) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "Meta+"},
        {ModifierMask::control, "Ctrl+"},
        {ModifierMask::option, "Alt+"},
        {ModifierMask::shift, "Shift+"},
    }};
    std::string keys;
    for (const auto& [bit, name] : modifiers) {
        if ((hotKey.modifiers & bit) != 0) keys += name;
    }
    if (const auto* code = hotKey.target.asKeyCode()) {
        static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 5> names{{
            {KeyCode::upArrow, "Up"},
            {KeyCode::downArrow, "Down"},
            {KeyCode::leftArrow, "Left"},
            {KeyCode::rightArrow, "Right"},
            {KeyCode::escape, "Esc"},
        }};
        for (const auto& [known, name] : names) {
            if (known == code->code) return keys.append(name);
        }
        return unexpected("The key with code " + std::to_string(code->code) + " has no name in KDE.");
    }
    // Both outcomes for a key code have returned above, so the target is taken to be a character
    // here.
    const std::string& text = hotKey.target.asCharacter()->text;
    // KDE names a letter key by its capital; other characters stand for themselves.
    if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') return keys.append(1, static_cast<char>(text[0] - 'a' + 'A'));
    return keys.append(text);
}

}  // namespace qorl::kwin
