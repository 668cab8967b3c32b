// The key of a shortcut by its xkb name ("Left", "Escape", "comma", "eacute"), as sway and GNOME name keys.
#include "platform/XkbKeyNames.hpp"

#include <unicode/utf8.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qorl {
namespace {

std::optional<std::string> namedKey(std::uint32_t code) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 5> names{{
        {KeyCode::upArrow, "Up"},
        {KeyCode::downArrow, "Down"},
        {KeyCode::leftArrow, "Left"},
        {KeyCode::rightArrow, "Right"},
        {KeyCode::escape, "Escape"},
    }};
    for (const auto& [known, name] : names) {
        if (known == code) return std::string(name);
    }
    return std::nullopt;
}

// The keysym name of a text of exactly one code point with a keysym, or nothing.
std::optional<std::string> keysymName(std::string_view text) {
    const auto codePoint = onlyCodePoint(text);
    if (!codePoint) return std::nullopt;
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(*codePoint));
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    std::array<char, 64> name{};
    const int written = xkb_keysym_get_name(keysym, name.data(), name.size());
    if (written <= 0 || static_cast<std::size_t>(written) >= name.size()) return std::nullopt;
    return std::string(name.data(), static_cast<std::size_t>(written));
}

}  // namespace

std::optional<char32_t> onlyCodePoint(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    UChar32 codePoint = -1;
    if (length > 0) U8_NEXT(bytes, at, length, codePoint);
    if (codePoint < 0 || at != length) return std::nullopt;
    return static_cast<char32_t>(codePoint);
}

std::optional<std::string> xkbKeyName(const HotKeyTarget& target) {
    if (const auto* code = target.asKeyCode()) return namedKey(code->code);
    return keysymName(target.asCharacter()->text);
}

}  // namespace qorl
