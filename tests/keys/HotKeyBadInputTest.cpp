// Arbitrary bytes into the grammar and the display: always a defined result, never a crash.
#include "common/Unicode.hpp"
#include "keys/HotKeyFormatter.hpp"
#include "keys/HotKeyStringParser.hpp"

#include "HotKeyPrinting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qorl {
namespace {

using namespace std::string_literals;

// Checks what every caller relies on, whatever the input.
void exercise(const std::string& text) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto result = HotKeyStringParser::parse(text);
    if (result) {
        if (const auto* character = result->target.asCharacter()) {
            EXPECT_TRUE(unicode::isValidUtf8(character->text));
            EXPECT_TRUE(unicode::isSingleGrapheme(character->text));
        }
        EXPECT_EQ(result->modifiers & ~0x1B00u, 0u);
        EXPECT_FALSE(HotKeyFormatter::displayText(result.value()).empty());
        HotKeyFormatter::menuKeyEquivalent(result.value());
    } else if (result.error().kind == HotKeyParseError::Kind::noKeyToken) {
        EXPECT_EQ(result.error().text, text);
    } else {
        EXPECT_TRUE(unicode::isValidUtf8(result.error().text));
    }

    // The display also gets targets that never came from the grammar.
    const ParsedHotKey madeUp{HotKeyTarget::character(text), 0xFFFFFFFFu};
    HotKeyFormatter::displayText(madeUp);
    EXPECT_EQ(HotKeyFormatter::menuKeyEquivalent(madeUp).key, text);

    for (const std::uint16_t code : {std::uint16_t{0}, std::uint16_t{126}, std::uint16_t{0xFFFF}}) {
        const auto recorded = HotKeyFormatter::keysString(~std::uint64_t{0}, code, text);
        if (recorded) {
            const auto reparsed = HotKeyStringParser::parse(*recorded);
            ASSERT_TRUE(reparsed.hasValue()) << *recorded;
            EXPECT_EQ(reparsed->modifiers, 0x1B00u);
        }
    }
}

TEST(HotKeyBadInput, MalformedUtf8) {
    const std::vector<std::string> texts{
        "\xFF",                    // never valid
        "ctrl+\x80",               // lone continuation byte
        "ctrl+\x80\x80+\xBF",      // several lone continuation bytes
        "cmd+\xC0\xAF",            // overlong "/"
        "cmd+\xE0\x80\xAF",        // overlong "/" in three bytes
        "cmd+\xF0\x80\x80\xAF",    // overlong "/" in four bytes
        "ctrl+\xED\xA0\x80",       // encoded surrogate
        "ctrl+\xF4\x90\x80\x80",   // beyond U+10FFFF
        "ctrl+\xC3",               // truncated sequence at the end
        "\xC3+ctrl",               // truncated sequence before a plus
        "\xE2\x82+up",             // truncated three-byte sequence
        "ctrl+\xC3\x89\xFF",       // a valid character followed by garbage
        "\xFE\xFE\xFF\xFF",
        "ctrl+\0"s,                // NUL as the key
        "\0+\0"s,
        "ctrl\0+x"s,               // NUL inside a modifier word
        "e\xCC",                   // half a combining accent
    };
    for (const auto& text : texts) exercise(text);
}

TEST(HotKeyBadInput, HugeTexts) {
    exercise(std::string(100000, '+'));
    std::string manyKeys;
    for (int i = 0; i < 10000; ++i) manyKeys += "+x";
    exercise(manyKeys);
    exercise(std::string(100000, 'a'));
    std::string oneLongCharacter = "ctrl+e";
    for (int i = 0; i < 10000; ++i) oneLongCharacter += "\u0301";
    exercise(oneLongCharacter);
    std::string manyAccented;
    for (int i = 0; i < 10000; ++i) manyAccented += "\u00C9+";
    exercise(manyAccented);
}

TEST(HotKeyBadInput, RandomBytes) {
    std::mt19937 random(20240601);
    // Bytes weighted towards what matters to the grammar: plus signs, UTF-8 lead and continuation bytes.
    const std::string interesting = "+++ \r\nxcmdup\x80\xBF\xC3\xCC\xE2\xED\xF0\xF4\xFF"s + '\0';
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, interesting.size() - 1);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            text += (random() & 1) ? interesting[pick(random)] : static_cast<char>(anyByte(random));
        }
        exercise(text);
    }
}

TEST(HotKeyBadInput, EveryKeyCodeHasADisplay) {
    for (std::uint32_t code : {0u, 53u, 122u, 127u, 0xFFFFu, 0xFFFFFFFFu}) {
        const ParsedHotKey hotKey{HotKeyTarget::keyCode(code), 0};
        EXPECT_EQ(HotKeyFormatter::displayText(hotKey), "?");
        EXPECT_EQ(HotKeyFormatter::menuKeyEquivalent(hotKey).key, "");
    }
}

}  // namespace
}  // namespace qorl
