// The catalog of presets and the titles of actions, custom percentages included.
#include "editor/ActionCatalog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <string>
#include <vector>

namespace qorl {
namespace {

using A = Action;
using Side = A::Side;
using Corner = A::Corner;
using TP = A::ThirdPosition;
using FP = A::FourthPosition;
using TFP = A::ThreeFourthsPosition;
using SP = A::SixthPosition;
using Edge = A::Edge;

// One expected or actual menu entry. The title is a borrowed pointer, so the string behind it must
// outlive the row: literals do for the expected table, the catalog's own strings for rows gathered
// in the test.
struct Row {
    std::size_t section;  // counted from 1
    const char* title;
    A action;
};

// The order matters: the catalog is flattened and compared with this table index by index. The
// same rows also feed the PresetTitle tests, so a new preset needs one row here, at its exact
// place, and is then covered by both.
const std::vector<Row> expectedRows = {
    {1, "Left Half", A::half(Side::left)},
    {1, "Right Half", A::half(Side::right)},
    {1, "Center Half", A::half(Side::center)},
    {1, "Top Half", A::half(Side::top)},
    {1, "Bottom Half", A::half(Side::bottom)},
    {2, "Top Left Quarter", A::quarter(Corner::topLeft)},
    {2, "Top Right Quarter", A::quarter(Corner::topRight)},
    {2, "Bottom Left Quarter", A::quarter(Corner::bottomLeft)},
    {2, "Bottom Right Quarter", A::quarter(Corner::bottomRight)},
    {3, "First Third", A::third(TP::first)},
    {3, "Center Third", A::third(TP::center)},
    {3, "Last Third", A::third(TP::last)},
    {3, "First Two Thirds", A::twoThirds(TP::first)},
    {3, "Center Two Thirds", A::twoThirds(TP::center)},
    {3, "Last Two Thirds", A::twoThirds(TP::last)},
    {4, "First Fourth", A::fourth(FP::first)},
    {4, "Second Fourth", A::fourth(FP::second)},
    {4, "Third Fourth", A::fourth(FP::third)},
    {4, "Last Fourth", A::fourth(FP::last)},
    {4, "First Three Fourths", A::threeFourths(TFP::first)},
    {4, "Last Three Fourths", A::threeFourths(TFP::last)},
    {5, "Top Left Sixth", A::sixth(SP::topLeft)},
    {5, "Top Center Sixth", A::sixth(SP::topCenter)},
    {5, "Top Right Sixth", A::sixth(SP::topRight)},
    {5, "Bottom Left Sixth", A::sixth(SP::bottomLeft)},
    {5, "Bottom Center Sixth", A::sixth(SP::bottomCenter)},
    {5, "Bottom Right Sixth", A::sixth(SP::bottomRight)},
    {6, "Maximize", A::fullscreen()},
    {6, "Almost Maximize", A::almostMaximize()},
    {6, "Maximize Height", A::maximizeHeight()},
    {6, "Larger", A::larger()},
    {6, "Smaller", A::smaller()},
    {6, "Move to Center", A::moveToCenter()},
    {6, "Restore", A::restore()},
    {7, "Move to Left Edge", A::moveToEdge(Edge::left)},
    {7, "Move to Right Edge", A::moveToEdge(Edge::right)},
    {7, "Move to Top Edge", A::moveToEdge(Edge::top)},
    {7, "Move to Bottom Edge", A::moveToEdge(Edge::bottom)},
    {8, "Next Display", A::nextScreen()},
    {8, "Previous Display", A::previousScreen()},
};

TEST(CatalogSections, AreTheEightSectionsWithEveryPresetInOrder) {
    const auto& sections = ActionCatalog::sections();
    // Checked apart from the row comparison because an extra empty section at the end would add no
    // rows and go unnoticed there.
    ASSERT_EQ(sections.size(), 8u);
    std::vector<Row> actual;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // The loop must bind each preset by reference. With a copy, c_str() would point into a
        // string destroyed at the end of the iteration. The index is shifted by one to match the
        // table's count from 1.
        for (const ActionPreset& preset : sections[s]) actual.push_back({s + 1, preset.title.c_str(), preset.action});
    }
    // A fatal check, because the loop below indexes both vectors by the size of the first one.
    ASSERT_EQ(actual.size(), expectedRows.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].section, expectedRows[i].section) << expectedRows[i].title;
        // Both sides are const char*, so EXPECT_EQ would compare addresses instead of text.
        EXPECT_STREQ(actual[i].title, expectedRows[i].title) << "row " << i;
        EXPECT_TRUE(actual[i].action == expectedRows[i].action) << expectedRows[i].title;
    }
}

class PresetTitle : public testing::TestWithParam<Row> {};

// Goes from action to title, without walking the sections: looking up the action of a preset must
// give the same words the menu shows.
TEST_P(PresetTitle, IsThePresetsTitle) {
    EXPECT_EQ(ActionCatalog::title(GetParam().action), GetParam().title);
}

// Preset titles contain spaces, which GoogleTest does not allow in test names, so the index is
// used. It counts from 0, as does the "row" message in the section test: row5 is Top Left Quarter.
INSTANTIATE_TEST_SUITE_P(EveryPreset, PresetTitle, testing::ValuesIn(expectedRows),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

struct TitleCase {
    // Becomes the suffix of the test name, so it must be unique within its instantiation and hold
    // only letters, digits and underscores.
    const char* name;
    A action;
    std::string expected;
};

class ComposedTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ComposedTitle, IsBuiltFromItsParts) {
    EXPECT_EQ(ActionCatalog::title(GetParam().action), GetParam().expected);
}

// Custom fractions are scaled by 100 and rounded one by one: 0.125 gives 12.5 and then 13%, while
// 1.5 stays 150%. A cycle joins the titles of its steps with arrows, so one step has no arrow and
// an empty cycle leaves just the prefix with its trailing space.
INSTANTIATE_TEST_SUITE_P(
    CustomAndCycle, ComposedTitle,
    testing::Values(
        TitleCase{"customLeftHalf", A::custom(0, 0, 0.5, 1), "Custom (x 0%, y 0%, w 50%, h 100%)"},
        TitleCase{"customRoundsEachNumber", A::custom(0.125, 1.0 / 3, 2.0 / 3, 1.5),
                  "Custom (x 13%, y 33%, w 67%, h 150%)"},
        TitleCase{"cycleOfTwo", A::cycle({A::quarter(Corner::topLeft), A::quarter(Corner::topRight)}),
                  "Cycle: Top Left Quarter \u2192 Top Right Quarter"},
        TitleCase{"cycleOfOne", A::cycle({A::fullscreen()}), "Cycle: Maximize"},
        TitleCase{"emptyCycle", A::cycle({}), "Cycle: "},
        TitleCase{"cycleWithCustomStep", A::cycle({A::half(Side::left), A::custom(0.5, 0, 0.5, 1), A::almostMaximize()}),
                  "Cycle: Left Half \u2192 Custom (x 50%, y 0%, w 50%, h 100%) \u2192 Almost Maximize"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PercentCase {
    const char* name;
    double value;
    // The complete text of the number, percent sign included, since not-a-number is written in
    // words without one.
    std::string text;
};

class CustomPercent : public testing::TestWithParam<PercentCase> {};

// Puts the value in the first and the last slot, where different punctuation follows it: a comma
// after x, the closing parenthesis after h.
TEST_P(CustomPercent, IsWrittenInEveryPosition) {
    const auto& c = GetParam();
    EXPECT_EQ(ActionCatalog::title(A::custom(c.value, 0, 0, 0)), "Custom (x " + c.text + ", y 0%, w 0%, h 0%)");
    EXPECT_EQ(ActionCatalog::title(A::custom(0, 0, 0, c.value)), "Custom (x 0%, y 0%, w 0%, h " + c.text + ")");
}

// The largest and lowest finite doubles expect the same text as this value and its negative,
// because multiplying them by 100 overflows to infinity.
constexpr double inf = std::numeric_limits<double>::infinity();
// The double nearest 2^63 / 100: times 100 it is exactly 2^63, one past the largest 64-bit integer.
constexpr double pastInt64 = 92233720368547760.0;

// Ties go away from zero: 12.5 becomes 13 and -0.5 becomes -1, where rounding to even would give
// 12 and 0. A value such as -0.4 rounds to negative zero, which must be printed without its sign.
INSTANTIATE_TEST_SUITE_P(
    Rounding, CustomPercent,
    testing::Values(
        PercentCase{"half", 0.5, "50%"},
        PercentCase{"eighthRoundsHalfUp", 0.125, "13%"},
        PercentCase{"oneThird", 1.0 / 3, "33%"},
        PercentCase{"twoThirds", 2.0 / 3, "67%"},
        PercentCase{"aboveOneIsNotClamped", 1.5, "150%"},
        PercentCase{"negativeHalfRoundsAwayFromZero", -0.005, "-1%"},
        PercentCase{"negative", -0.25, "-25%"},
        PercentCase{"smallNegativeHasNoSign", -0.004, "0%"},
        PercentCase{"negativeZeroHasNoSign", -0.0, "0%"},
        PercentCase{"largeNumberHasNoGrouping", 123456.78, "12345678%"}),
    [](const auto& info) { return std::string(info.param.name); });

// Such numbers reach the menu from a hand-edited file; the title must still come out.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, CustomPercent,
    testing::Values(
        PercentCase{"notANumber", std::nan(""), "not a number"},
        PercentCase{"infinity", inf, "\u221E%"},
        PercentCase{"negativeInfinity", -inf, "-\u221E%"},
        PercentCase{"overflowsWhenScaled", std::numeric_limits<double>::max(), "\u221E%"},
        PercentCase{"overflowsNegativeWhenScaled", std::numeric_limits<double>::lowest(), "-\u221E%"},
        PercentCase{"beyondInt64", 1e300, "1e+302%"},
        PercentCase{"exactlyPastInt64", pastInt64, "9223372036854775808%"},
        PercentCase{"smallestInt64Fits", -pastInt64, "-9223372036854775808%"},
        PercentCase{"largeButFits", 9.2e16, "9200000000000000000%"}),
    [](const auto& info) { return std::string(info.param.name); });

// A numeric facet that groups thousands with dots and writes a decimal comma.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    // A character of value 3, not the digit: groups of three, repeated, so a stream using this
    // facet writes 12345 as 12.345.
    std::string do_grouping() const override { return "\3"; }
};

TEST(CustomTitle, IgnoresTheGlobalLocale) {
    // The locale takes ownership of the facet and deletes it, so there is no matching delete here.
    // The call returns the locale it replaces, kept for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    const std::string text = ActionCatalog::title(A::custom(123.45, 0, 0.5, 1));
    // Restored before the check, so that a failing expectation and the tests that run later do not
    // see the grouping facet.
    std::locale::global(previous);
    EXPECT_EQ(text, "Custom (x 12345%, y 0%, w 50%, h 100%)");
}

// An enumeration value with no matching case falls back to the name of the action's kind, so the
// title is never empty. Inside a cycle only the affected step falls back; the one after it keeps
// its normal title.
TEST(Title, NamesAnActionWhosePayloadIsOutsideItsEnumeration) {
    EXPECT_EQ(ActionCatalog::title(A::half(static_cast<Side>(77))), "half");
    EXPECT_EQ(ActionCatalog::title(A::cycle({A::moveToEdge(static_cast<Edge>(9)), A::restore()})),
              "Cycle: moveToEdge \u2192 Restore");
}

}  // namespace
}  // namespace qorl
