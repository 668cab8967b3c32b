// Shortcut display: recorded presses as text (and back through the grammar), the words shown, menu keys.
#include "keys/HotKeyFormatter.hpp"
#include "keys/HotKeyStringParser.hpp"

#include "HotKeyPrinting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorl {
namespace {

namespace F = EventModifierFlags;
// Flags beside the four modifiers. The lockAndPadFlagsIgnored case sets all three together with
// control and expects ctrl+u.
constexpr std::uint64_t capsLock = 0x10000;
constexpr std::uint64_t numericPad = 0x200000;
constexpr std::uint64_t function = 0x800000;
constexpr std::uint16_t plainKey = 0;  // any code that is not an arrow

// One recorded press and its text. An expected value of nullopt means the press cannot be written
// as a shortcut; absent characters and empty characters are separate inputs.
struct PressCase {
    const char* name;
    std::uint64_t modifiers;
    std::uint16_t keyCode;
    std::optional<std::string> characters;
    std::optional<std::string> expected;
};

class KeysStringTable : public testing::TestWithParam<PressCase> {};

TEST_P(KeysStringTable, GivesExpectedText) {
    const PressCase& c = GetParam();
    // The view points into the test parameter, which outlives the call. Converting by hand keeps
    // an absent value absent instead of turning it into an empty text.
    const std::optional<std::string_view> characters =
        c.characters ? std::optional<std::string_view>(*c.characters) : std::nullopt;
    EXPECT_EQ(HotKeyFormatter::keysString(c.modifiers, c.keyCode, characters), c.expected);
}

// Arrow codes win over whatever characters come along: code 126 with "x" gives up. Other keys are
// written from their character, lowered beyond ASCII too, so U+00C9 becomes U+00E9. U+F6FF is the
// last value accepted just below the special keys refused in the next table.
INSTANTIATE_TEST_SUITE_P(
    Recordable, KeysStringTable,
    testing::Values(
        PressCase{"arrowIgnoresCharacters", F::control | F::command, 126, "x", "ctrl+cmd+up"},
        PressCase{"arrowWithoutCharacters", F::control | F::command, 126, std::nullopt, "ctrl+cmd+up"},
        PressCase{"arrowsByCode", F::shift, 123, "\uF702", "shift+left"},
        PressCase{"fixedModifierOrder", F::command | F::shift | F::option | F::control, plainKey, "A",
                  "ctrl+alt+shift+cmd+a"},
        PressCase{"command", F::command, plainKey, "u", "cmd+u"},
        PressCase{"noModifiers", 0, plainKey, "u", "u"},
        PressCase{"lockAndPadFlagsIgnored", F::control | capsLock | numericPad | function, plainKey, "u", "ctrl+u"},
        PressCase{"nonAsciiLowered", F::control, plainKey, "\u00C9", "ctrl+\u00E9"},
        PressCase{"combiningSequence", F::control, plainKey, "e\u0301", "ctrl+e\u0301"},
        PressCase{"sharpSKeptLowerCase", F::control, plainKey, "\u00DF", "ctrl+\u00DF"},
        PressCase{"privateUseBelowSpecialKeys", F::control, plainKey, "\uF6FF", "ctrl+\uF6FF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused are white space, control and format characters, special keys such as U+F704 and U+F8FF,
// invalid UTF-8, and anything but exactly one character. Plus is refused even without modifiers,
// since it separates the pieces of a shortcut's text.
INSTANTIATE_TEST_SUITE_P(
    NotRecordable, KeysStringTable,
    testing::Values(
        PressCase{"space", F::control, 49, " ", std::nullopt},
        PressCase{"return", F::control, 36, "\r", std::nullopt},
        PressCase{"tab", F::control, 48, "\t", std::nullopt},
        PressCase{"escape", F::control, 53, "\x1B", std::nullopt},
        PressCase{"functionKey", F::control, 122, "\uF704", std::nullopt},
        PressCase{"lastSpecialKey", F::control, plainKey, "\uF8FF", std::nullopt},
        PressCase{"plus", F::control | F::shift, plainKey, "+", std::nullopt},
        PressCase{"plusWithoutModifiers", 0, plainKey, "+", std::nullopt},
        PressCase{"absentCharacters", F::control, plainKey, std::nullopt, std::nullopt},
        PressCase{"emptyCharacters", F::control, plainKey, "", std::nullopt},
        PressCase{"twoCharacters", F::control, plainKey, "ab", std::nullopt},
        PressCase{"noBreakSpace", F::control, plainKey, "\u00A0", std::nullopt},
        PressCase{"nextLine", F::control, plainKey, "\u0085", std::nullopt},
        PressCase{"lineSeparator", F::control, plainKey, "\u2028", std::nullopt},
        PressCase{"ideographicSpace", F::control, plainKey, "\u3000", std::nullopt},
        PressCase{"zeroWidthSpaceIsFormat", F::control, plainKey, "\u200B", std::nullopt},
        PressCase{"delete", F::control, 51, "\x7F", std::nullopt},
        PressCase{"invalidUtf8", F::control, plainKey, "\xFF", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever keysString writes, the grammar reads back as the same press.
struct RoundTripCase {
    const char* name;
    std::uint16_t keyCode;
    // Empty for the arrows, which shows that their key code alone is enough.
    std::string characters;
    // What the parser must return, in its own lowered and composed form, which may differ from the
    // characters typed.
    HotKeyTarget target;
};

class KeysStringRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(KeysStringRoundTrip, ParsesBackToSameModifiersAndTarget) {
    const RoundTripCase& c = GetParam();
    // Each of the four low bits stands for one modifier, so 0 to 15 covers every combination. For
    // example, 5 is binary 0101 and sets control and shift.
    for (std::uint64_t combination = 0; combination < 16; ++combination) {
        std::uint64_t flags = 0;
        std::uint32_t mask = 0;
        // The comma joins both assignments under the one condition, so the event flags and the
        // parser's mask describe the same modifiers.
        if (combination & 1) flags |= F::control, mask |= ModifierMask::control;
        if (combination & 2) flags |= F::option, mask |= ModifierMask::option;
        if (combination & 4) flags |= F::shift, mask |= ModifierMask::shift;
        if (combination & 8) flags |= F::command, mask |= ModifierMask::command;

        const auto text = HotKeyFormatter::keysString(flags, c.keyCode, c.characters);
        // Stops the test here, because the next step reads the text inside the optional.
        ASSERT_TRUE(text.has_value()) << "modifiers " << combination;
        const auto parsed = HotKeyStringParser::parse(*text);
        ASSERT_TRUE(parsed.hasValue()) << *text;
        EXPECT_EQ(parsed.value(), (ParsedHotKey{c.target, mask})) << *text;
    }
}

// The combining case goes in as E plus U+0301 and comes back as the single U+00E9, because the
// parser composes. U+0130 lowers to two code points, i and U+0307, which still count as one
// character.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeysStringRoundTrip,
    testing::Values(
        RoundTripCase{"up", 126, "", HotKeyTarget::keyCode(126)},
        RoundTripCase{"down", 125, "", HotKeyTarget::keyCode(125)},
        RoundTripCase{"left", 123, "", HotKeyTarget::keyCode(123)},
        RoundTripCase{"right", 124, "", HotKeyTarget::keyCode(124)},
        RoundTripCase{"letter", plainKey, "U", HotKeyTarget::character("u")},
        RoundTripCase{"digit", 18, "1", HotKeyTarget::character("1")},
        RoundTripCase{"punctuation", 44, "/", HotKeyTarget::character("/")},
        RoundTripCase{"accented", plainKey, "\u00C9", HotKeyTarget::character("\u00E9")},
        RoundTripCase{"combining", plainKey, "E\u0301", HotKeyTarget::character("\u00E9")},
        RoundTripCase{"fullLowercasing", plainKey, "\u0130", HotKeyTarget::character("i\u0307")},
        RoundTripCase{"emoji", plainKey, "\U0001F600", HotKeyTarget::character("\U0001F600")}),
    [](const auto& info) { return std::string(info.param.name); });

// Used while the table of cases is built, before any test body runs. A text that does not parse is
// reported as a failure and replaced by a default value, since a failed result has no value to
// read.
ParsedHotKey parsed(const char* text) {
    auto result = HotKeyStringParser::parse(text);
    EXPECT_TRUE(result.hasValue()) << text;
    return result ? result.value() : ParsedHotKey{};
}

struct DisplayCase {
    const char* name;
    ParsedHotKey hotKey;
    std::string shown;
    // The key and modifier bits for a menu entry. These bits are the event flags' layout, not the
    // parser's mask.
    MenuKeyEquivalent menu;
};

// One table feeds both tests below, so each shortcut is checked as words and as a menu key.
class DisplayTable : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTable, DesktopWords) { EXPECT_EQ(HotKeyFormatter::displayText(GetParam().hotKey), GetParam().shown); }

TEST_P(DisplayTable, MenuKeyEquivalent) {
    const MenuKeyEquivalent actual = HotKeyFormatter::menuKeyEquivalent(GetParam().hotKey);
    EXPECT_EQ(actual.key, GetParam().menu.key);
    EXPECT_EQ(actual.modifiers, GetParam().menu.modifiers);
}

// Menu modifiers add up from control 0x40000, shift 0x20000, option 0x80000 and command 0x100000,
// so ctrl+cmd is 0x140000 and alt+shift is 0xA0000. Words use a fixed order whatever the text's
// order was. Display uppercases while the menu key stays lowered: U+00DF shows as SS but remains
// U+00DF in the menu. A key code without a name shows "?" and gives an empty menu key, with its
// modifiers kept.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, DisplayTable,
    testing::Values(
        DisplayCase{"character", parsed("ctrl+cmd+u"), "Ctrl+Super+U", {"u", 0x140000}},
        DisplayCase{"arrow", parsed("ctrl+cmd+up"), "Ctrl+Super+\u2191", {"\uF700", 0x140000}},
        DisplayCase{"rightArrow", parsed("ctrl+cmd+right"), "Ctrl+Super+\u2192", {"\uF703", 0x140000}},
        DisplayCase{"fixedOrderNotTextOrder", parsed("shift+alt+x"), "Alt+Shift+X", {"x", 0xA0000}},
        DisplayCase{"allFour", parsed("cmd+shift+alt+ctrl+left"), "Ctrl+Alt+Shift+Super+\u2190",
                    {"\uF702", 0x1E0000}},
        DisplayCase{"commandWord", parsed("command+option+p"), "Alt+Super+P", {"p", 0x180000}},
        DisplayCase{"down", parsed("alt+down"), "Alt+\u2193", {"\uF701", 0x80000}},
        DisplayCase{"noModifiers", parsed("x"), "X", {"x", 0}},
        DisplayCase{"punctuation", parsed("ctrl+,"), "Ctrl+,", {",", 0x40000}},
        DisplayCase{"uppercasingGrows", parsed("ctrl+\u00DF"), "Ctrl+SS", {"\u00DF", 0x40000}},
        DisplayCase{"accented", parsed("cmd+\u00C9"), "Super+\u00C9", {"\u00E9", 0x100000}},
        DisplayCase{"unknownKeyCode", {HotKeyTarget::keyCode(KeyCode::escape), ModifierMask::control},
                    "Ctrl+?", {"", 0x40000}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorl
