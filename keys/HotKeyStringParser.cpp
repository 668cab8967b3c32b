// The shortcut grammar: lowercase, split at "+", then modifiers, named keys and single characters.
#include "keys/HotKeyStringParser.hpp"

#include "common/Unicode.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qorl::HotKeyStringParser {
namespace {

std::optional<std::uint32_t> modifierBit(std::string_view token) {
    // Constant-initialised, so it exists before any thread can ask for it.
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> modifierTokens{{
        {"cmd", ModifierMask::command},
        {"command", ModifierMask::command},
        {"super", ModifierMask::command},  // the key's own name on Linux keyboards
        {"ctrl", ModifierMask::control},
        {"control", ModifierMask::control},
        {"alt", ModifierMask::option},
        {"option", ModifierMask::option},
        {"shift", ModifierMask::shift},
    }};
    for (const auto& [name, bit] : modifierTokens) {
        if (name == token) return bit;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> namedKeyCode(std::string_view token) {
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> namedKeyCodes{{
        {"up", KeyCode::upArrow},
        {"down", KeyCode::downArrow},
        {"left", KeyCode::leftArrow},
        {"right", KeyCode::rightArrow},
    }};
    for (const auto& [name, code] : namedKeyCodes) {
        if (name == token) return code;
    }
    return std::nullopt;
}

}  // namespace

Expected<ParsedHotKey, HotKeyParseError> parse(std::string_view text) {
    // Invalid UTF-8 comes out of the lowercasing as U+FFFD, so every piece below is valid text.
    const std::string lowered = unicode::toLower(text);
    const std::string_view rest(lowered);

    std::uint32_t modifiers = 0;
    // The last key found: a code, or a character kept as a view into `lowered` and copied once at the end.
    enum class Key { none, code, character } key = Key::none;
    std::uint32_t keyCode = 0;
    std::string_view character;
    bool anyPiece = false;

    // Runs of "+" are skipped whole: they only separate empty pieces, which are dropped.
    for (std::size_t start = rest.find_first_not_of('+'); start != std::string_view::npos;
         start = rest.find_first_not_of('+', start)) {
        std::size_t end = rest.find('+', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view piece = rest.substr(start, end - start);
        start = end;
        anyPiece = true;

        if (const auto bit = modifierBit(piece)) {
            modifiers |= *bit;
        } else if (const auto code = namedKeyCode(piece)) {
            key = Key::code;
            keyCode = *code;
        } else if (unicode::isSingleGrapheme(piece)) {
            key = Key::character;
            character = piece;
        } else {
            return unexpected(HotKeyParseError{HotKeyParseError::Kind::unknownToken, std::string(piece)});
        }
    }

    if (!anyPiece) return unexpected(HotKeyParseError{HotKeyParseError::Kind::empty, {}});
    switch (key) {
        case Key::code: return ParsedHotKey{HotKeyTarget::keyCode(keyCode), modifiers};
        case Key::character: return ParsedHotKey{HotKeyTarget::character(std::string(character)), modifiers};
        case Key::none: break;
    }
    return unexpected(HotKeyParseError{HotKeyParseError::Kind::noKeyToken, std::string(text)});
}

}  // namespace qorl::HotKeyStringParser
