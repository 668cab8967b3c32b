// Actions from command-line words: every form the command line takes, and a clear sentence for each mistake.
#include "config/ActionWords.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorl {
namespace {

using W = std::vector<std::string>;

// One command line that must be accepted, with its words already split as a shell would pass them.
// The unnamed namespace matters here: the config parser's tests define a struct of the same name
// with other members, and the two must stay separate types.
struct Accepted {
    // GoogleTest appends this to the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    W words;
    Action expected;
};

class ActionWordsAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(ActionWordsAccepted, GiveTheirAction) {
    const auto action = ActionWords::parse(GetParam().words);
    // Stops the test before the next line dereferences a result that holds no action. The streamed
    // error is evaluated only when the assertion fails, so error() is not called on a success.
    ASSERT_TRUE(action) << action.error();
    EXPECT_EQ(*action, GetParam().expected);
}

// Covers each shape of command line: a type alone, a type with a place, custom with its four
// numbers, and a single JSON argument. For custom, 0 and 1 are both allowed as bounds, so "0 0 1
// 1" is the whole screen. The word maximize gives the same action as fullscreen, not one of its
// own.
INSTANTIATE_TEST_SUITE_P(
    Forms, ActionWordsAccepted,
    ::testing::Values(
        Accepted{"half", {"half", "left"}, Action::half(Action::Side::left)},
        Accepted{"quarter", {"quarter", "topLeft"}, Action::quarter(Action::Corner::topLeft)},
        Accepted{"sixth", {"sixth", "bottomCenter"}, Action::sixth(Action::SixthPosition::bottomCenter)},
        Accepted{"edge", {"moveToEdge", "top"}, Action::moveToEdge(Action::Edge::top)},
        Accepted{"noPayload", {"nextScreen"}, Action::nextScreen()},
        Accepted{"restore", {"restore"}, Action::restore()},
        Accepted{"maximizeIsFullscreen", {"maximize"}, Action::fullscreen()},
        Accepted{"custom", {"custom", "0.25", "0.25", "0.5", "0.5"}, Action::custom(0.25, 0.25, 0.5, 0.5)},
        Accepted{"customWholeScreen", {"custom", "0", "0", "1", "1"}, Action::custom(0, 0, 1, 1)},
        Accepted{"json", {R"({"type":"half","side":"right"})"}, Action::half(Action::Side::right)},
        Accepted{"jsonCycle",
                 {R"({"type":"cycle","steps":[{"type":"half","side":"left"},{"type":"fullscreen"}]})"},
                 Action::cycle({Action::half(Action::Side::left), Action::fullscreen()})}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    W words;
    // The whole sentence, compared exactly, so a change of wording in ActionWords has to be made
    // here too.
    std::string error;
};

class ActionWordsRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(ActionWordsRefused, SayWhatIsWrong) {
    const auto action = ActionWords::parse(GetParam().words);
    // An accepted command line must end the test here, because error() may only be read from a
    // result that failed.
    ASSERT_FALSE(action);
    EXPECT_EQ(action.error(), GetParam().error);
}

// The bus hands its text to parseObject, which judges an object as the words do.
TEST(ActionWordsObject, JudgesAsTheWordsDo) {
    // A width of 50 is taken for a percentage, and 50 / 100 gives the 0.5 of the hint, just as for
    // words.
    EXPECT_EQ(ActionWords::parseObject(R"({"type":"custom","x":0,"y":0,"w":50,"h":1})").error(),
              "custom numbers are fractions from 0 to 1: did you mean 0.5?");
    EXPECT_EQ(*ActionWords::parseObject(R"({"type":"nextScreen"})"), Action::nextScreen());
}

// Numbers from these cases: 33 is read as a percentage and answered with 0.33, while 250 is too
// large for one and is only refused. A word of 65536 + 1 bytes is over the limit, and so is the
// JSON text of 65536 spaces between two braces. 1e999 does not fit a double, so it counts as no
// number. A percentage inside a cycle step is found as well. Text quoted back has its control
// characters escaped, so an escape byte appears as \x1b and a newline as \n instead of reaching
// the terminal.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ActionWordsRefused,
    ::testing::Values(
        Refused{"nothing", {}, "No action given; name one, such as 'half left'."},
        Refused{"unknownAction",
                {"halve", "left"},
                "'halve' is not an action; the actions are fullscreen, almostMaximize, half, quarter, third, "
                "twoThirds, fourth, threeFourths, sixth, custom, cycle, maximizeHeight, larger, smaller, "
                "moveToCenter, moveToEdge, nextScreen, previousScreen, restore."},
        Refused{"unknownPlace", {"half", "up"}, "'up' is not a place for half; use one of left|right|top|bottom|center."},
        Refused{"missingPlace", {"quarter"}, "'quarter' takes one word: topLeft|topRight|bottomLeft|bottomRight."},
        Refused{"extraWord", {"restore", "now"}, "'restore' takes no more words."},
        Refused{"customShort", {"custom", "0", "0", "1"}, "'custom' takes four numbers: X Y W H, fractions of the screen."},
        Refused{"customNotANumber",
                {"custom", "0", "0", "1", "nan"},
                "'nan' is not a number; 'custom' takes X Y W H as numbers such as 0.25."},
        Refused{"customInfinite",
                {"custom", "0", "0", "1e999", "1"},
                "'1e999' is not a number; 'custom' takes X Y W H as numbers such as 0.25."},
        Refused{"cycleAsWords", {"cycle"}, "A cycle is given as one JSON object: {\"type\":\"cycle\",\"steps\":[…]}."},
        Refused{"jsonNotAnAction", {R"({"type":"half"})"}, "missing field 'side' in action 'half'"},
        Refused{"jsonSplit", {"{\"type\":", "\"restore\"}"}, "An action given as JSON is one argument: quote it."},
        Refused{"notUtf8", {"half", "\xff"}, "An argument is not valid UTF-8 text."},
        Refused{"huge",
                {"half", std::string(ActionWords::maxWordSize + 1, 'x')},
                "An argument is longer than the 65536 bytes any action needs."},
        Refused{"hugeJson",
                {"{" + std::string(ActionWords::maxWordSize, ' ') + "}"},
                "An argument is longer than the 65536 bytes any action needs."},
        // People's custom numbers are fractions, as in the editor; the config file takes any.
        Refused{"customPercentages",
                {"custom", "50", "50", "50", "50"},
                "custom numbers are fractions from 0 to 1: did you mean 0.5?"},
        Refused{"customOneLargeNumber", {"custom", "0", "0", "1", "250"}, "custom numbers are fractions from 0 to 1, and 250 is not one."},
        Refused{"customNegative", {"custom", "-0.5", "0", "1", "1"}, "custom numbers are fractions from 0 to 1, and -0.5 is not one."},
        Refused{"customNoHeight",
                {"custom", "0", "0", "1", "0"},
                "custom width and height are above 0, or the window would have no size."},
        Refused{"jsonCustomPercentages",
                {R"({"type":"custom","x":0,"y":0,"w":33,"h":1})"},
                "custom numbers are fractions from 0 to 1: did you mean 0.33?"},
        Refused{"cycleStepPercentages",
                {R"({"type":"cycle","steps":[{"type":"fullscreen"},{"type":"custom","x":0,"y":0,"w":1,"h":50}]})"},
                "custom numbers are fractions from 0 to 1: did you mean 0.5?"},
        Refused{"emptyCycle", {R"({"type":"cycle","steps":[]})"}, "A cycle needs at least one step, or it does nothing."},
        Refused{"controlsShown",
                {"\x1b[2J\nqorl: half", "left"},
                "'\\x1b[2J\\nqorl: half' is not an action; the actions are fullscreen, almostMaximize, half, quarter, "
                "third, twoThirds, fourth, threeFourths, sixth, custom, cycle, maximizeHeight, larger, smaller, "
                "moveToCenter, moveToEdge, nextScreen, previousScreen, restore."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorl
