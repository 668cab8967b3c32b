// Shortened text: whole characters only, marked with "…", bounded however long the text is.
#include "common/TextElision.hpp"

#include "common/Unicode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qorl {
namespace {

struct ElisionCase {
    const char* name;
    std::string text;
    std::size_t max;
    std::string prefix;
    std::string middle;
};

class Elision : public testing::TestWithParam<ElisionCase> {};

TEST_P(Elision, BoundedPrefix) { EXPECT_EQ(unicode::boundedPrefix(GetParam().text, GetParam().max), GetParam().prefix); }

TEST_P(Elision, MiddleLeftOut) {
    const std::string elided = unicode::elideMiddle(GetParam().text, GetParam().max);
    EXPECT_EQ(elided, GetParam().middle);
    EXPECT_LE(unicode::graphemeCount(elided), std::max<std::size_t>(GetParam().max, 1));
}

// "e\u0301" is one character of two code points; the flag is one of two; "\xFF" is not UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Texts, Elision,
    testing::Values(
        ElisionCase{"shortTextUnchanged", "Left Half", 20, "Left Half", "Left Half"},
        ElisionCase{"exactlyTheLimitUnchanged", "abcde", 5, "abcde", "abcde"},
        ElisionCase{"oneOverTheLimit", "abcdef", 5, "abcde\u2026", "ab\u2026ef"},
        ElisionCase{"evenLimit", "abcdefghij", 6, "abcdef\u2026", "abc\u2026ij"},
        ElisionCase{"emptyText", "", 3, "", ""},
        ElisionCase{"moreBytesThanCharacters", "\u00E9\u00E9\u00E9", 3, "\u00E9\u00E9\u00E9", "\u00E9\u00E9\u00E9"},
        ElisionCase{"combiningMarkStaysWithItsLetter", "e\u0301e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026",
                    "e\u0301\u2026"},
        ElisionCase{"flagIsNeverSplit", "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9", 2,
                    "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\u2026", "\U0001F1E9\U0001F1EA\u2026"},
        ElisionCase{"invalidBytesCountAsCharacters", "\xFF\xFF\xFF\xFF", 2, "\xFF\xFF\u2026", "\xFF\u2026"},
        ElisionCase{"limitOfOne", "abc", 1, "a\u2026", "\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Elision, AMegabyteIsShortenedWithoutReadingItAll) {
    const std::string huge(1 << 20, 'k');
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(unicode::logQuote(huge), std::string(80, 'k') + "\u2026");
        EXPECT_EQ(unicode::elideMiddle(huge, 9), "kkkk\u2026kkkk");
    }
    // Reading the whole megabyte with a break iterator takes tens of milliseconds each time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace qorl
