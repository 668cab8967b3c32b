// Shortcut display: recorded key presses as shortcut text, the words shown, menu key equivalents.
#include "keys/HotKeyFormatter.hpp"

#include "common/Unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

namespace qorl::HotKeyFormatter {
namespace {

struct ArrowKey {
    std::uint32_t code;
    std::string_view name;    // the word of the shortcut grammar
    std::string_view symbol;  // shown in the menu and the editor
    std::string_view menuKey; // the menu's function-key character
};

const ArrowKey* arrowKey(std::uint32_t code) {
    // Constant-initialised, so it exists before any thread can ask for it.
    static constexpr std::array<ArrowKey, 4> arrowNames{{
        {KeyCode::upArrow, "up", "\u2191", "\uF700"},
        {KeyCode::downArrow, "down", "\u2193", "\uF701"},
        {KeyCode::leftArrow, "left", "\u2190", "\uF702"},
        {KeyCode::rightArrow, "right", "\u2192", "\uF703"},
    }};
    for (const ArrowKey& arrow : arrowNames) {
        if (arrow.code == code) return &arrow;
    }
    return nullptr;
}

// Special keys (the private-use range that key events use for function keys), control and format
// characters (Cc, Cf), white space and line breaks type nothing that a shortcut could name. ICU's
// White_Space is exactly the separators (Zs, Zl, Zp) plus U+0009..U+000D and U+0085.
bool isRecordableScalar(UChar32 c) {
    if (c >= 0xF700 && c <= 0xF8FF) return false;
    const auto category = u_charType(c);
    if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR) return false;
    return !u_isUWhiteSpace(c);
}

bool isRecordableKey(std::string_view key) {
    if (key == "+" || !unicode::isSingleGrapheme(key)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    const auto length = static_cast<int32_t>(key.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !isRecordableScalar(c)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> keysString(std::uint64_t modifiers, std::uint16_t keyCode,
                                      std::optional<std::string_view> characters) {
    std::string key;
    if (const ArrowKey* arrow = arrowKey(keyCode)) {
        key = arrow->name;
    } else {
        // Text that is not UTF-8 is no character the key typed.
        if (!characters || !unicode::isValidUtf8(*characters)) return std::nullopt;
        key = unicode::toLower(*characters);
        if (!isRecordableKey(key)) return std::nullopt;
    }

    std::string text;
    if (modifiers & EventModifierFlags::control) text += "ctrl+";
    if (modifiers & EventModifierFlags::option) text += "alt+";
    if (modifiers & EventModifierFlags::shift) text += "shift+";
    if (modifiers & EventModifierFlags::command) text += "cmd+";
    text += key;
    return text;
}

std::string displayText(const ParsedHotKey& hotKey) {
    // The grammar's cmd is the Super key on this platform, so it is shown by that name.
    std::string text;
    if (hotKey.modifiers & ModifierMask::control) text += "Ctrl+";
    if (hotKey.modifiers & ModifierMask::option) text += "Alt+";
    if (hotKey.modifiers & ModifierMask::shift) text += "Shift+";
    if (hotKey.modifiers & ModifierMask::command) text += "Super+";
    if (const auto* character = hotKey.target.asCharacter()) {
        text += unicode::toUpper(character->text);
    } else if (const ArrowKey* arrow = arrowKey(hotKey.target.asKeyCode()->code)) {
        text += arrow->symbol;
    } else {
        text += "?";
    }
    return text;
}

MenuKeyEquivalent menuKeyEquivalent(const ParsedHotKey& hotKey) {
    MenuKeyEquivalent result;
    result.modifiers = eventFlagsOf(hotKey.modifiers);
    if (const auto* character = hotKey.target.asCharacter()) {
        result.key = character->text;
    } else if (const ArrowKey* arrow = arrowKey(hotKey.target.asKeyCode()->code)) {
        result.key = arrow->menuKey;
    }
    return result;
}

}  // namespace qorl::HotKeyFormatter
