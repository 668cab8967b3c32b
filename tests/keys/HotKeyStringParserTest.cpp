// The shortcut grammar: accepted texts, the three errors and their payloads, Unicode keys.
#include "keys/HotKeyStringParser.hpp"

#include "HotKeyPrinting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace qorl {
namespace {

using Result = Expected<ParsedHotKey, HotKeyParseError>;
using Kind = HotKeyParseError::Kind;

// Short names let a row combine masks with | in the order its text names them.
constexpr std::uint32_t cmd = ModifierMask::command;
constexpr std::uint32_t ctrl = ModifierMask::control;
constexpr std::uint32_t alt = ModifierMask::option;
constexpr std::uint32_t shift = ModifierMask::shift;

Result key(std::uint32_t code, std::uint32_t modifiers) {
    return ParsedHotKey{HotKeyTarget::keyCode(code), modifiers};
}
Result character(std::string text, std::uint32_t modifiers) {
    return ParsedHotKey{HotKeyTarget::character(std::move(text)), modifiers};
}
// The text defaults to empty for Kind::empty, whose rows have no offending piece to report; rows
// of the other two kinds spell out the text they expect.
Result failure(Kind kind, std::string text = {}) { return unexpected(HotKeyParseError{kind, std::move(text)}); }

// The name becomes part of the gtest test name, so it must be unique within its suite and hold
// only letters, digits and underscores.
struct ParseCase {
    const char* name;
    std::string text;
    Result expected;
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesExpectedResult) {
    EXPECT_EQ(HotKeyStringParser::parse(GetParam().text), GetParam().expected) << "text: " << GetParam().text;
}

// Text is split at each plus and empty pieces are dropped, so "+ctrl+x+" leaves ctrl and x.
// Modifiers add up wherever they stand, and naming one twice changes nothing. A later key replaces
// an earlier one of either sort: in "x+up" the character x gives way to key code 126. The row with
// all four modifiers states its mask as a number, so it also pins the values of the constants.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseTable,
    testing::Values(
        ParseCase{"arrowWithTwoModifiers", "ctrl+cmd+up", key(126, ctrl | cmd)},
        ParseCase{"characterWithTwoModifiers", "ctrl+cmd+u", character("u", ctrl | cmd)},
        ParseCase{"caseIgnored", "Ctrl+Cmd+Right", key(124, ctrl | cmd)},
        ParseCase{"allFourModifiers", "ctrl+shift+alt+cmd+up", key(126, 0x1B00)},
        ParseCase{"longModifierNames", "CONTROL+option+Command+down", key(125, ctrl | alt | cmd)},
        ParseCase{"modifierNamedTwice", "cmd+command+x", character("x", cmd)},
        ParseCase{"superIsCommand", "Ctrl+Super+Up", key(126, ctrl | cmd)},
        ParseCase{"upperCaseKeyLowered", "ctrl+A", character("a", ctrl)},
        ParseCase{"modifiersAfterKey", "up+ctrl+cmd", key(126, ctrl | cmd)},
        ParseCase{"shiftAlone", "shift+left", key(123, shift)},
        ParseCase{"doubledPlus", "ctrl++x", character("x", ctrl)},
        ParseCase{"plusAtBothEnds", "+ctrl+x+", character("x", ctrl)},
        ParseCase{"blankIsAKey", "ctrl+ ", character(" ", ctrl)},
        ParseCase{"crLfIsOneCharacter", "ctrl+\r\n", character("\r\n", ctrl)},
        ParseCase{"lastCharacterWins", "a+b", character("b", 0)},
        ParseCase{"lastArrowWins", "left+right", key(124, 0)},
        ParseCase{"characterReplacesArrow", "up+x", character("x", 0)},
        ParseCase{"arrowReplacesCharacter", "x+up", key(126, 0)},
        ParseCase{"noModifiers", "x", character("x", 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// One key is one character as a reader sees it, not one code point: the emoji sequence has five
// code points and the flag two, yet both are accepted. Lowercasing reaches beyond ASCII and may
// lengthen the text, and an accent may be precomposed or combining.
INSTANTIATE_TEST_SUITE_P(
    UnicodeKeys, ParseTable,
    testing::Values(
        ParseCase{"precomposedAccent", "ctrl+\u00E9", character("\u00E9", ctrl)},
        ParseCase{"combiningAccentIsOneCharacter", "ctrl+e\u0301", character("\u00E9", ctrl)},
        ParseCase{"nonAsciiUpperCaseLowered", "Ctrl+Alt+\u00C9", character("\u00E9", ctrl | alt)},
        // Full lowercasing: capital I with dot above becomes i and a combining dot, still one character.
        ParseCase{"fullLowercasing", "cmd+\u0130", character("i\u0307", cmd)},
        ParseCase{"sharpS", "cmd+\u00DF", character("\u00DF", cmd)},
        ParseCase{"cyrillic", "ctrl+\u0416", character("\u0436", ctrl)},
        ParseCase{"emojiSequence", "ctrl+\U0001F468\u200D\U0001F469\u200D\U0001F467",
                  character("\U0001F468\u200D\U0001F469\u200D\U0001F467", ctrl)},
        ParseCase{"flag", "ctrl+\U0001F1EB\U0001F1F7", character("\U0001F1EB\U0001F1F7", ctrl)}),
    [](const auto& info) { return std::string(info.param.name); });

// Text with no pieces left is empty, so "++" does not count as lacking a key. A missing key
// reports the whole input as written, while an unknown piece is reported alone and lowercased. The
// first unknown piece ends the parse: "ctrl+Fn+F1" yields fn. Blanks are not trimmed, so "ctrl +
// up" already fails at "ctrl " with its trailing blank. Line feed then carriage return is two
// characters, unlike the accepted reverse order.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseTable,
    testing::Values(
        ParseCase{"emptyText", "", failure(Kind::empty)},
        ParseCase{"onePlus", "+", failure(Kind::empty)},
        ParseCase{"twoPluses", "++", failure(Kind::empty)},
        ParseCase{"onlyModifiers", "ctrl+cmd", failure(Kind::noKeyToken, "ctrl+cmd")},
        ParseCase{"noKeyCarriesInputUnlowered", "Ctrl++CMD+", failure(Kind::noKeyToken, "Ctrl++CMD+")},
        ParseCase{"blankStaysInPiece", "ctrl + up", failure(Kind::unknownToken, "ctrl ")},
        ParseCase{"functionKey", "ctrl+f1", failure(Kind::unknownToken, "f1")},
        ParseCase{"spaceHasNoName", "ctrl+space", failure(Kind::unknownToken, "space")},
        ParseCase{"tokenIsLowered", "ctrl+Fn+x", failure(Kind::unknownToken, "fn")},
        ParseCase{"laterPiecesNotExamined", "ctrl+Fn+F1", failure(Kind::unknownToken, "fn")},
        ParseCase{"unknownAfterKey", "ctrl+x+Esc", failure(Kind::unknownToken, "esc")},
        ParseCase{"twoCharacters", "ctrl+ab", failure(Kind::unknownToken, "ab")},
        ParseCase{"twoNonAsciiCharacters", "ctrl+\u00C9\u00C9", failure(Kind::unknownToken, "\u00E9\u00E9")},
        ParseCase{"twoAsciiControls", "ctrl+\n\r", failure(Kind::unknownToken, "\n\r")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParsedCharacter, ComposedAndDecomposedFormsAreOneKey) {
    const auto composed = HotKeyStringParser::parse("ctrl+\u00E9");
    const auto decomposed = HotKeyStringParser::parse("ctrl+e\u0301");
    // Must be an ASSERT, because the lines below dereference both results.
    ASSERT_TRUE(composed && decomposed);
    EXPECT_EQ(composed->target, decomposed->target);
    // Rules out a match gained by dropping the accent from both forms.
    EXPECT_NE(composed->target, HotKeyTarget::character("e"));
}

}  // namespace
}  // namespace qorl
