// The parsed form of a shortcut: a key target and a modifier mask.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qorl {

// The program's modifier mask: exactly these four bits are ever used.
namespace ModifierMask {
inline constexpr std::uint32_t command = 0x100;
inline constexpr std::uint32_t shift = 0x200;
inline constexpr std::uint32_t option = 0x800;
inline constexpr std::uint32_t control = 0x1000;
}  // namespace ModifierMask

// Modifier flags of a key event, as the editor's key presses and the global key tap report them.
// Only the four modifiers take part in shortcuts; Caps Lock and other bits are ignored.
namespace EventModifierFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
}  // namespace EventModifierFlags

// The event flags of the modifiers in a modifier mask.
inline constexpr std::uint64_t eventFlagsOf(std::uint32_t modifiers) noexcept {
    std::uint64_t flags = 0;
    if (modifiers & ModifierMask::command) flags |= EventModifierFlags::command;
    if (modifiers & ModifierMask::control) flags |= EventModifierFlags::control;
    if (modifiers & ModifierMask::option) flags |= EventModifierFlags::option;
    if (modifiers & ModifierMask::shift) flags |= EventModifierFlags::shift;
    return flags;
}

// The program's own key codes for the keys that have names (the X11 and Qt adapters translate).
namespace KeyCode {
inline constexpr std::uint32_t leftArrow = 123;
inline constexpr std::uint32_t rightArrow = 124;
inline constexpr std::uint32_t downArrow = 125;
inline constexpr std::uint32_t upArrow = 126;
inline constexpr std::uint32_t escape = 53;
}  // namespace KeyCode

// The key of a shortcut: one lower-case user-perceived character (UTF-8), or a key code.
struct HotKeyTarget {
    struct Character {
        std::string text;
        // Canonically equivalent texts are equal.
        friend bool operator==(const Character& a, const Character& b);
    };
    struct KeyCode {
        std::uint32_t code = 0;
        friend bool operator==(const KeyCode&, const KeyCode&) = default;
    };

    std::variant<Character, KeyCode> value;

    static HotKeyTarget character(std::string text) { return {Character{std::move(text)}}; }
    static HotKeyTarget keyCode(std::uint32_t code) { return {KeyCode{code}}; }

    const Character* asCharacter() const noexcept { return std::get_if<Character>(&value); }
    const KeyCode* asKeyCode() const noexcept { return std::get_if<KeyCode>(&value); }

    friend bool operator==(const HotKeyTarget&, const HotKeyTarget&) = default;
};

struct ParsedHotKey {
    HotKeyTarget target;
    std::uint32_t modifiers = 0;

    friend bool operator==(const ParsedHotKey&, const ParsedHotKey&) = default;
};

// Why a shortcut text did not parse. Carries no message: each caller words its own report.
struct HotKeyParseError {
    enum class Kind : std::uint8_t { unknownToken, noKeyToken, empty };
    Kind kind = Kind::empty;
    std::string text;  // unknownToken: the token, lowercased; noKeyToken: the whole input; empty: ""

    friend bool operator==(const HotKeyParseError&, const HotKeyParseError&) = default;
};

}  // namespace qorl
