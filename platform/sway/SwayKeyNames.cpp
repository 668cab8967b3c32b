// A shortcut of the grammar as the key text of a sway binding ("Mod4+Ctrl+Left", "Mod1+comma").
#include "platform/sway/SwayKeyNames.hpp"

#include <unicode/utf8.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <optional>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qorl::sway {
namespace {

std::optional<std::string_view> namedKey(std::uint32_t code) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 5> names{{
        {KeyCode::upArrow, "Up"},
        {KeyCode::downArrow, "Down"},
        {KeyCode::leftArrow, "Left"},
        {KeyCode::rightArrow, "Right"},
        {KeyCode::escape, "Escape"},
    }};
    for (const auto& [known, name] : names) {
        if (known == code) return name;
    }
    return std::nullopt;
}

// The keysym name of a text of exactly one code point with a keysym, or nothing.
std::optional<std::string> keysymName(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    UChar32 codePoint = -1;
    if (length > 0) U8_NEXT(bytes, at, length, codePoint);
    if (codePoint < 0 || at != length) return std::nullopt;
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(codePoint));
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    std::array<char, 64> name{};
    const int written = xkb_keysym_get_name(keysym, name.data(), name.size());
    if (written <= 0 || static_cast<std::size_t>(written) >= name.size()) return std::nullopt;
    return std::string(name.data(), static_cast<std::size_t>(written));
}

}  // namespace

Expected<std::string, std::string> bindsymKeys(const ParsedHotKey& hotKey) {
    std::string keys;
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "Mod4+"},
        {ModifierMask::option, "Mod1+"},
        {ModifierMask::control, "Ctrl+"},
        {ModifierMask::shift, "Shift+"},
    }};
    for (const auto& [bit, name] : modifiers) {
        if ((hotKey.modifiers & bit) != 0) keys += name;
    }
    if (const auto* code = hotKey.target.asKeyCode()) {
        const auto name = namedKey(code->code);
        if (!name) return unexpected("The key with code " + std::to_string(code->code) + " has no name in sway.");
        return keys.append(*name);
    }
    const std::string& text = hotKey.target.asCharacter()->text;
    const auto name = keysymName(text);
    if (!name) return unexpected("The key \"" + text + "\" has no key name that sway could bind.");
    return keys.append(*name);
}

}  // namespace qorl::sway
