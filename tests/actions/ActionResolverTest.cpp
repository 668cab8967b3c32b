// The geometry: placements, relative moves, fitting, cycle stepping, the 10-point tolerance, and all of them with gaps.
#include "actions/ActionResolver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

using A = Action;
namespace R = ActionResolver;

// In this file y points up, so a top half has the larger y. The desktop coordinates of the
// dispatcher tests don't appear here.
const Frame S{0, 0, 1200, 800};         // landscape
const Frame P{0, 0, 800, 1200};         // portrait
// The boundary between the two layouts: an equal width and height still gives columns.
const Frame Q{0, 0, 900, 900};          // square counts as landscape
const Frame O{1920, 40, 1200, 800};     // a second monitor, below a top panel
// Its x is negative and its y is not 0, so a result that leaves out either part of the origin is
// wrong in a visible way.
const Frame OP{-800, 100, 800, 1200};   // a portrait monitor left of the first

// Screens for gaps of 8, sized so that the frames are whole numbers: one gap less, 1200 splits into twelfths
// and 800 into halves.
constexpr double kGaps = 8;
// 1208 - 8 = 1200, so a twelfth is 100 points, and a strip of n twelfths is n * 100 - 8 wide. The
// height works the same way with 808 - 8 = 800.
const Frame GL{0, 0, 1208, 808};        // landscape at the origin
// The sides of GL swapped. Rows divide 1208 - 8 = 1200, while three columns divide 800, which is
// why the sixths in its table are written as fractions.
const Frame GP{-808, 100, 808, 1208};   // portrait, left of the first screen and above its bottom

// Sixths and thirds are not exact in binary; the last bits may differ with equivalent arithmetic.
void expectFrameEq(const Frame& actual, const Frame& expected) {
    // EXPECT_DOUBLE_EQ accepts a difference of up to 4 units in the last place. NaN equals
    // nothing, so a NaN in a result fails the check.
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// --- rect: placements --------------------------------------------------------------------------

struct PlacementCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    A action;
    // The area to divide. Its longer side decides whether thirds and fourths are columns or rows.
    Frame screen;
    Frame expected;
    // Last and with a default, so the tables without gaps can leave it out. With a gap g, a part
    // starting at fraction f and covering fraction s of width W begins at g + f * (W - g) and is s
    // * (W - g) - g wide, but not less than 0. The right half of GL: 8 + 0.5 * 1200 = 608, width
    // 600 - 8 = 592. A custom width of 0.004 gives 4.8 - 8, so 0.
    double gaps = 0;
};

// Both tests below run for every row of every Placement table, so one new row checks rect() and
// targetRect() together.
class Placement : public testing::TestWithParam<PlacementCase> {};

// Calls rect() without a current frame, since a placement depends on nothing but the action, the
// screen and the gaps.
TEST_P(Placement, LandsOnItsPlace) {
    const auto& c = GetParam();
    // Almost maximize is the exception to the gap arithmetic: it takes 90 percent of the whole
    // screen, and the gaps matter only when they are larger than its margin. On a 400-point screen
    // the margin is 20, so gaps of 40 win and leave 320.
    const auto place = R::rect(c.action, c.screen, c.gaps);
    // An empty optional must not be dereferenced, so the test stops here if there is no place.
    ASSERT_TRUE(place.has_value());
    expectFrameEq(*place, c.expected);
}

// Guards the two ways to the same geometry against drifting apart: targetRect() must hand
// placements on unchanged and ignore where the window is.
TEST_P(Placement, IsWhatTargetRectGivesWhereverTheWindowIs) {
    const auto& c = GetParam();
    // An ordinary small window, one far outside the screens, and one that fills the screen. A
    // result that still depended on the current frame would differ between them.
    for (const Frame current : {Frame{10, 20, 30, 40}, Frame{-5000, 9000, 3, 3}, c.screen}) {
        expectFrameEq(R::targetRect(c.action, current, c.screen, c.gaps), c.expected);
    }
}

using Side = A::Side;
using Corner = A::Corner;
using TP = A::ThirdPosition;
using FP = A::FourthPosition;
using TFP = A::ThreeFourthsPosition;
using SP = A::SixthPosition;

// Fractions of 1200 x 800. Almost maximize leaves 5 percent on each side, 60 and 40 points. Two
// thirds in the centre leave a sixth, 200 points, left and right. The fractions of a custom action
// are x, y, width and height with y from the bottom: 0.25, 0.5, 0.5, 0.25 gives (300, 400, 600,
// 200). Custom frames may reach past the screen and are not fitted into it.
INSTANTIATE_TEST_SUITE_P(
    Landscape, Placement,
    testing::Values(
        PlacementCase{"fullscreen", A::fullscreen(), S, S},
        PlacementCase{"almostMaximize", A::almostMaximize(), S, {60, 40, 1080, 720}},
        PlacementCase{"halfLeft", A::half(Side::left), S, {0, 0, 600, 800}},
        PlacementCase{"halfRight", A::half(Side::right), S, {600, 0, 600, 800}},
        PlacementCase{"halfTop", A::half(Side::top), S, {0, 400, 1200, 400}},
        PlacementCase{"halfBottom", A::half(Side::bottom), S, {0, 0, 1200, 400}},
        PlacementCase{"halfCenter", A::half(Side::center), S, {300, 0, 600, 800}},
        PlacementCase{"quarterTopLeft", A::quarter(Corner::topLeft), S, {0, 400, 600, 400}},
        PlacementCase{"quarterTopRight", A::quarter(Corner::topRight), S, {600, 400, 600, 400}},
        PlacementCase{"quarterBottomLeft", A::quarter(Corner::bottomLeft), S, {0, 0, 600, 400}},
        PlacementCase{"quarterBottomRight", A::quarter(Corner::bottomRight), S, {600, 0, 600, 400}},
        PlacementCase{"thirdFirst", A::third(TP::first), S, {0, 0, 400, 800}},
        PlacementCase{"thirdCenter", A::third(TP::center), S, {400, 0, 400, 800}},
        PlacementCase{"thirdLast", A::third(TP::last), S, {800, 0, 400, 800}},
        PlacementCase{"twoThirdsFirst", A::twoThirds(TP::first), S, {0, 0, 800, 800}},
        PlacementCase{"twoThirdsCenter", A::twoThirds(TP::center), S, {200, 0, 800, 800}},
        PlacementCase{"twoThirdsLast", A::twoThirds(TP::last), S, {400, 0, 800, 800}},
        PlacementCase{"fourthFirst", A::fourth(FP::first), S, {0, 0, 300, 800}},
        PlacementCase{"fourthSecond", A::fourth(FP::second), S, {300, 0, 300, 800}},
        PlacementCase{"fourthThird", A::fourth(FP::third), S, {600, 0, 300, 800}},
        PlacementCase{"fourthLast", A::fourth(FP::last), S, {900, 0, 300, 800}},
        PlacementCase{"threeFourthsFirst", A::threeFourths(TFP::first), S, {0, 0, 900, 800}},
        PlacementCase{"threeFourthsLast", A::threeFourths(TFP::last), S, {300, 0, 900, 800}},
        PlacementCase{"sixthTopLeft", A::sixth(SP::topLeft), S, {0, 400, 400, 400}},
        PlacementCase{"sixthTopCenter", A::sixth(SP::topCenter), S, {400, 400, 400, 400}},
        PlacementCase{"sixthTopRight", A::sixth(SP::topRight), S, {800, 400, 400, 400}},
        PlacementCase{"sixthBottomLeft", A::sixth(SP::bottomLeft), S, {0, 0, 400, 400}},
        PlacementCase{"sixthBottomCenter", A::sixth(SP::bottomCenter), S, {400, 0, 400, 400}},
        PlacementCase{"sixthBottomRight", A::sixth(SP::bottomRight), S, {800, 0, 400, 400}},
        PlacementCase{"customInside", A::custom(0.25, 0.5, 0.5, 0.25), S, {300, 400, 600, 200}},
        PlacementCase{"customIsNotClamped", A::custom(0, 0, 1.5, 1), S, {0, 0, 1800, 800}},
        PlacementCase{"customNegative", A::custom(-0.5, 0, 0.5, 1), S, {-600, 0, 600, 800}}),
    [](const auto& info) { return std::string(info.param.name); });

// Strips become rows, counted from the top; halves, quarters and sixths keep their shape.
INSTANTIATE_TEST_SUITE_P(
    Portrait, Placement,
    testing::Values(
        PlacementCase{"thirdFirstIsTop", A::third(TP::first), P, {0, 800, 800, 400}},
        PlacementCase{"thirdCenter", A::third(TP::center), P, {0, 400, 800, 400}},
        PlacementCase{"thirdLastIsBottom", A::third(TP::last), P, {0, 0, 800, 400}},
        PlacementCase{"twoThirdsFirst", A::twoThirds(TP::first), P, {0, 400, 800, 800}},
        PlacementCase{"twoThirdsCenter", A::twoThirds(TP::center), P, {0, 200, 800, 800}},
        PlacementCase{"twoThirdsLast", A::twoThirds(TP::last), P, {0, 0, 800, 800}},
        PlacementCase{"fourthFirst", A::fourth(FP::first), P, {0, 900, 800, 300}},
        PlacementCase{"fourthSecond", A::fourth(FP::second), P, {0, 600, 800, 300}},
        PlacementCase{"fourthThird", A::fourth(FP::third), P, {0, 300, 800, 300}},
        PlacementCase{"fourthLast", A::fourth(FP::last), P, {0, 0, 800, 300}},
        PlacementCase{"threeFourthsFirst", A::threeFourths(TFP::first), P, {0, 300, 800, 900}},
        PlacementCase{"threeFourthsLastReachesBottom", A::threeFourths(TFP::last), P, {0, 0, 800, 900}},
        PlacementCase{"halfCenterStaysAColumn", A::half(Side::center), P, {200, 0, 400, 1200}},
        PlacementCase{"sixthTopRightStaysThreeColumns", A::sixth(SP::topRight), P,
                      {2 * (800.0 / 3), 600, 800.0 / 3, 600}},
        PlacementCase{"almostMaximize", A::almostMaximize(), P, {40, 60, 720, 1080}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins down the comparison of the two sides: with 900 by 900, a test for "wider than high" in
// place of "at least as wide" would turn these columns into rows. The last fourth starts at 3 *
// 225 = 675.
INSTANTIATE_TEST_SUITE_P(
    Square, Placement,
    testing::Values(
        PlacementCase{"thirdFirstIsLeftColumn", A::third(TP::first), Q, {0, 0, 300, 900}},
        PlacementCase{"fourthLastIsRightColumn", A::fourth(FP::last), Q, {675, 0, 225, 900}},
        PlacementCase{"twoThirdsCenter", A::twoThirds(TP::center), Q, {150, 0, 600, 900}}),
    [](const auto& info) { return std::string(info.param.name); });

// The fractions apply to the size and the origin is added afterwards: the right half of O is at
// 1920 + 600 = 2520. On the portrait screen the first third is the top row, at 100 + 800 = 900.
INSTANTIATE_TEST_SUITE_P(
    ScreenAwayFromOrigin, Placement,
    testing::Values(
        PlacementCase{"fullscreen", A::fullscreen(), O, O},
        PlacementCase{"almostMaximize", A::almostMaximize(), O, {1980, 80, 1080, 720}},
        PlacementCase{"halfRight", A::half(Side::right), O, {2520, 40, 600, 800}},
        PlacementCase{"quarterTopLeft", A::quarter(Corner::topLeft), O, {1920, 440, 600, 400}},
        PlacementCase{"thirdLast", A::third(TP::last), O, {2720, 40, 400, 800}},
        PlacementCase{"sixthBottomCenter", A::sixth(SP::bottomCenter), O, {2320, 40, 400, 400}},
        PlacementCase{"custom", A::custom(0.25, 0.5, 0.5, 0.25), O, {2220, 440, 600, 200}},
        PlacementCase{"portraitThirdFirst", A::third(TP::first), OP, {-800, 900, 800, 400}},
        PlacementCase{"portraitThreeFourthsLast", A::threeFourths(TFP::last), OP, {-800, 100, 800, 900}}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty result is how callers tell placements from other actions, and cycles rely on it to
// skip steps.
TEST(Rect, GivesNothingForActionsThatAreNotPlacements) {
    // The cycle is in the list although its one step is a placement: rect() doesn't look inside
    // it.
    for (const A& action : {A::cycle({A::fullscreen()}), A::maximizeHeight(), A::larger(), A::smaller(),
                            A::moveToCenter(), A::moveToEdge(A::Edge::left), A::nextScreen(),
                            A::previousScreen(), A::restore()}) {
        // The kind is added to the message because the loop would otherwise not show which action
        // failed.
        EXPECT_FALSE(R::rect(action, S).has_value()) << kindName(action.kind());
    }
}

// Neighbours 8 apart (a left half ends at 600, a right half starts at 608), 8 from every edge of the screen.
INSTANTIATE_TEST_SUITE_P(
    GappedLandscape, Placement,
    testing::Values(
        PlacementCase{"maximizeKeepsTheOuterGap", A::fullscreen(), GL, {8, 8, 1192, 792}, kGaps},
        PlacementCase{"almostMaximizeIsNinetyPercentOfTheScreen", A::almostMaximize(), GL, {60.4, 40.4, 1087.2, 727.2}, kGaps},
        PlacementCase{"halfLeft", A::half(Side::left), GL, {8, 8, 592, 792}, kGaps},
        PlacementCase{"halfRight", A::half(Side::right), GL, {608, 8, 592, 792}, kGaps},
        PlacementCase{"halfTop", A::half(Side::top), GL, {8, 408, 1192, 392}, kGaps},
        PlacementCase{"halfBottom", A::half(Side::bottom), GL, {8, 8, 1192, 392}, kGaps},
        PlacementCase{"halfCenter", A::half(Side::center), GL, {308, 8, 592, 792}, kGaps},
        PlacementCase{"quarterTopLeft", A::quarter(Corner::topLeft), GL, {8, 408, 592, 392}, kGaps},
        PlacementCase{"quarterTopRight", A::quarter(Corner::topRight), GL, {608, 408, 592, 392}, kGaps},
        PlacementCase{"quarterBottomLeft", A::quarter(Corner::bottomLeft), GL, {8, 8, 592, 392}, kGaps},
        PlacementCase{"quarterBottomRight", A::quarter(Corner::bottomRight), GL, {608, 8, 592, 392}, kGaps},
        PlacementCase{"thirdFirst", A::third(TP::first), GL, {8, 8, 392, 792}, kGaps},
        PlacementCase{"thirdCenter", A::third(TP::center), GL, {408, 8, 392, 792}, kGaps},
        PlacementCase{"thirdLast", A::third(TP::last), GL, {808, 8, 392, 792}, kGaps},
        PlacementCase{"twoThirdsFirst", A::twoThirds(TP::first), GL, {8, 8, 792, 792}, kGaps},
        PlacementCase{"twoThirdsCenter", A::twoThirds(TP::center), GL, {208, 8, 792, 792}, kGaps},
        PlacementCase{"twoThirdsLast", A::twoThirds(TP::last), GL, {408, 8, 792, 792}, kGaps},
        PlacementCase{"fourthFirst", A::fourth(FP::first), GL, {8, 8, 292, 792}, kGaps},
        PlacementCase{"fourthSecond", A::fourth(FP::second), GL, {308, 8, 292, 792}, kGaps},
        PlacementCase{"fourthThird", A::fourth(FP::third), GL, {608, 8, 292, 792}, kGaps},
        PlacementCase{"fourthLast", A::fourth(FP::last), GL, {908, 8, 292, 792}, kGaps},
        PlacementCase{"threeFourthsFirst", A::threeFourths(TFP::first), GL, {8, 8, 892, 792}, kGaps},
        PlacementCase{"threeFourthsLast", A::threeFourths(TFP::last), GL, {308, 8, 892, 792}, kGaps},
        PlacementCase{"sixthTopLeft", A::sixth(SP::topLeft), GL, {8, 408, 392, 392}, kGaps},
        PlacementCase{"sixthTopCenter", A::sixth(SP::topCenter), GL, {408, 408, 392, 392}, kGaps},
        PlacementCase{"sixthTopRight", A::sixth(SP::topRight), GL, {808, 408, 392, 392}, kGaps},
        PlacementCase{"sixthBottomLeft", A::sixth(SP::bottomLeft), GL, {8, 8, 392, 392}, kGaps},
        PlacementCase{"sixthBottomCenter", A::sixth(SP::bottomCenter), GL, {408, 8, 392, 392}, kGaps},
        PlacementCase{"sixthBottomRight", A::sixth(SP::bottomRight), GL, {808, 8, 392, 392}, kGaps},
        PlacementCase{"customIsMeasuredLikeTheOthers", A::custom(0.25, 0.5, 0.5, 0.25), GL, {308, 408, 592, 192}, kGaps},
        PlacementCase{"customNarrowerThanAGapStaysEmpty", A::custom(0.5, 0, 0.004, 1), GL, {608, 8, 0, 792}, kGaps},
        PlacementCase{"almostMaximizeStaysInsideLargeGaps", A::almostMaximize(), {0, 0, 400, 400}, {40, 40, 320, 320},
                   40}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows from the top, 8 apart; the screen's top is at 1308.
INSTANTIATE_TEST_SUITE_P(
    GappedPortrait, Placement,
    testing::Values(
        PlacementCase{"maximizeKeepsTheOuterGap", A::fullscreen(), GP, {-800, 108, 792, 1192}, kGaps},
        PlacementCase{"almostMaximizeIsNinetyPercentOfTheScreen", A::almostMaximize(), GP, {-767.6, 160.4, 727.2, 1087.2}, kGaps},
        PlacementCase{"halfLeft", A::half(Side::left), GP, {-800, 108, 392, 1192}, kGaps},
        PlacementCase{"halfRight", A::half(Side::right), GP, {-400, 108, 392, 1192}, kGaps},
        PlacementCase{"halfTop", A::half(Side::top), GP, {-800, 708, 792, 592}, kGaps},
        PlacementCase{"halfBottom", A::half(Side::bottom), GP, {-800, 108, 792, 592}, kGaps},
        PlacementCase{"halfCenter", A::half(Side::center), GP, {-600, 108, 392, 1192}, kGaps},
        PlacementCase{"quarterTopLeft", A::quarter(Corner::topLeft), GP, {-800, 708, 392, 592}, kGaps},
        PlacementCase{"quarterTopRight", A::quarter(Corner::topRight), GP, {-400, 708, 392, 592}, kGaps},
        PlacementCase{"quarterBottomLeft", A::quarter(Corner::bottomLeft), GP, {-800, 108, 392, 592}, kGaps},
        PlacementCase{"quarterBottomRight", A::quarter(Corner::bottomRight), GP, {-400, 108, 392, 592}, kGaps},
        PlacementCase{"thirdFirstIsTop", A::third(TP::first), GP, {-800, 908, 792, 392}, kGaps},
        PlacementCase{"thirdCenter", A::third(TP::center), GP, {-800, 508, 792, 392}, kGaps},
        PlacementCase{"thirdLast", A::third(TP::last), GP, {-800, 108, 792, 392}, kGaps},
        PlacementCase{"twoThirdsFirst", A::twoThirds(TP::first), GP, {-800, 508, 792, 792}, kGaps},
        PlacementCase{"twoThirdsCenter", A::twoThirds(TP::center), GP, {-800, 308, 792, 792}, kGaps},
        PlacementCase{"twoThirdsLast", A::twoThirds(TP::last), GP, {-800, 108, 792, 792}, kGaps},
        PlacementCase{"fourthFirst", A::fourth(FP::first), GP, {-800, 1008, 792, 292}, kGaps},
        PlacementCase{"fourthSecond", A::fourth(FP::second), GP, {-800, 708, 792, 292}, kGaps},
        PlacementCase{"fourthThird", A::fourth(FP::third), GP, {-800, 408, 792, 292}, kGaps},
        PlacementCase{"fourthLast", A::fourth(FP::last), GP, {-800, 108, 792, 292}, kGaps},
        PlacementCase{"threeFourthsFirst", A::threeFourths(TFP::first), GP, {-800, 408, 792, 892}, kGaps},
        PlacementCase{"threeFourthsLast", A::threeFourths(TFP::last), GP, {-800, 108, 792, 892}, kGaps},
        PlacementCase{"sixthTopLeft", A::sixth(SP::topLeft), GP, {-800, 708, 800.0 / 3 - 8, 592}, kGaps},
        PlacementCase{"sixthTopCenter", A::sixth(SP::topCenter), GP, {-800 + 800.0 / 3, 708, 800.0 / 3 - 8, 592}, kGaps},
        PlacementCase{"sixthTopRight", A::sixth(SP::topRight), GP, {-800 + 1600.0 / 3, 708, 800.0 / 3 - 8, 592}, kGaps},
        PlacementCase{"sixthBottomLeft", A::sixth(SP::bottomLeft), GP, {-800, 108, 800.0 / 3 - 8, 592}, kGaps},
        PlacementCase{"sixthBottomCenter", A::sixth(SP::bottomCenter), GP, {-800 + 800.0 / 3, 108, 800.0 / 3 - 8, 592}, kGaps},
        PlacementCase{"sixthBottomRight", A::sixth(SP::bottomRight), GP, {-800 + 1600.0 / 3, 108, 800.0 / 3 - 8, 592}, kGaps},
        PlacementCase{"custom", A::custom(0.25, 0.5, 0.5, 0.25), GP, {-600, 708, 392, 292}, kGaps}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen whose smaller side is under four gaps gets none: 300 high takes gaps of 75 but not 76.
INSTANTIATE_TEST_SUITE_P(
    GappedSmallScreen, Placement,
    testing::Values(PlacementCase{"aQuarterOfTheSmallerSideIsKept", A::half(Side::left), {0, 0, 400, 300},
                               {75, 75, 87.5, 150}, 75},
                    PlacementCase{"moreThanAQuarterIsLeftOut", A::half(Side::left), {0, 0, 400, 300},
                               {0, 0, 200, 300}, 76},
                    PlacementCase{"maximizeWithoutTheGapsItCannotHold", A::fullscreen(), {0, 0, 400, 300},
                               {0, 0, 400, 300}, 76}),
    [](const auto& info) { return std::string(info.param.name); });

// --- targetRect: actions relative to the current frame -----------------------------------------

struct RelativeCase {
    const char* name;
    A action;
    // The frame the action starts from. Unlike in the placement tables, it affects the result.
    Frame current;
    Frame expected;
    // Defaults to the landscape screen and stands after the expected frame, so a row names it only
    // when it needs another screen or gaps.
    Frame screen = S;
    double gaps = 0;
};

// Covers the actions rect() gives nothing for, and the cycles, which choose a placement by looking
// at the current frame.
class Relative : public testing::TestWithParam<RelativeCase> {};

// targetRect() returns a plain frame, not an optional. Where an action has nothing to do, the
// answer is the current frame, as the rows for restore and for the empty cycle show.
TEST_P(Relative, MovesTheCurrentFrame) {
    const auto& c = GetParam();
    expectFrameEq(R::targetRect(c.action, c.current, c.screen, c.gaps), c.expected);
}

using Edge = A::Edge;
// Has room on all four sides of S and is more than 10 points from each placement used below, so
// the fitting leaves it alone and no cycle step matches it. Changing it affects the tables for
// relative moves, fitting and cycle steps.
const Frame window{300, 200, 400, 300};

// Sizes change around the centre and the result is then fitted to the screen. Shrinking 210 x 170
// would give 180 x 140, so it stops at 200 x 150, and the centre (505, 385) puts it at (405, 310).
// Growing from the corner gives (-15, -15, 230, 230), which is shifted to (0, 0). The cycle row
// with (3, -4, 608, 795) is off the left half by 3, 4, 8 and 5 points, all within 10, so the right
// half follows.
INSTANTIATE_TEST_SUITE_P(
    TargetRect, Relative,
    testing::Values(
        // smaller: 15 points off every side, the centre kept, never below 200 x 150.
        RelativeCase{"smallerShrinksAroundTheCentre", A::smaller(), {400, 200, 400, 300}, {415, 215, 370, 270}},
        RelativeCase{"smallerStopsAt200x150", A::smaller(), {400, 300, 210, 170}, {405, 310, 200, 150}},
        RelativeCase{"smallerKeepsSizesAlreadyBelowTheMinimum", A::smaller(), {500, 300, 100, 100},
                     {500, 300, 100, 100}},
        RelativeCase{"smallerMovesTheCentreOnlyToFit", A::smaller(), {-50, 0, 400, 300}, {0, 15, 370, 270}},
        RelativeCase{"largerGrowsOnEverySide", A::larger(), {100, 100, 200, 200}, {85, 85, 230, 230}},
        RelativeCase{"largerIsFittedAtTheCorner", A::larger(), {0, 0, 200, 200}, {0, 0, 230, 230}},
        RelativeCase{"largerOfAFullWindowIsTheScreen", A::larger(), S, S},
        RelativeCase{"moveToLeftEdge", A::moveToEdge(Edge::left), window, {0, 200, 400, 300}},
        RelativeCase{"moveToRightEdge", A::moveToEdge(Edge::right), window, {800, 200, 400, 300}},
        RelativeCase{"moveToTopEdge", A::moveToEdge(Edge::top), window, {300, 500, 400, 300}},
        RelativeCase{"moveToBottomEdge", A::moveToEdge(Edge::bottom), window, {300, 0, 400, 300}},
        RelativeCase{"moveToRightEdgeOfAWindowWiderThanTheScreen", A::moveToEdge(Edge::right),
                     {100, 100, 1500, 300}, {0, 100, 1200, 300}},
        RelativeCase{"moveToTopEdgeOnAScreenAwayFromOrigin", A::moveToEdge(Edge::top), {2000, 100, 400, 300},
                     {2000, 540, 400, 300}, O},
        RelativeCase{"maximizeHeight", A::maximizeHeight(), window, {300, 0, 400, 800}},
        RelativeCase{"maximizeHeightOfAWindowPartlyOffScreen", A::maximizeHeight(), {1000, 200, 400, 300},
                     {800, 0, 400, 800}},
        RelativeCase{"moveToCenter", A::moveToCenter(), window, {400, 250, 400, 300}},
        RelativeCase{"moveToCenterOfAWindowPartlyOffScreen", A::moveToCenter(), {-200, -100, 600, 400},
                     {300, 200, 600, 400}},
        RelativeCase{"moveToCenterOfAWindowWiderThanTheScreen", A::moveToCenter(), {0, 0, 2000, 300},
                     {0, 250, 1200, 300}},
        RelativeCase{"moveToCenterOnAScreenAwayFromOrigin", A::moveToCenter(), {0, 0, 400, 300},
                     {2320, 290, 400, 300}, O},
        // Carried out by the dispatch itself: the geometry leaves the window where it is.
        RelativeCase{"nextScreen", A::nextScreen(), {-900, 5000, 10, 10}, {-900, 5000, 10, 10}},
        RelativeCase{"previousScreen", A::previousScreen(), window, window},
        RelativeCase{"restore", A::restore(), window, window},
        // A cycle without remembered step: find the step the window is at, take the next one.
        RelativeCase{"cycleFromNowhereGoesToTheFirstStep",
                     A::cycle({A::half(Side::left), A::half(Side::right)}), window, {0, 0, 600, 800}},
        RelativeCase{"cycleFromTheFirstStepGoesToTheSecond",
                     A::cycle({A::half(Side::left), A::half(Side::right)}), {3, -4, 608, 795}, {600, 0, 600, 800}},
        RelativeCase{"cycleFromTheLastStepWrapsAround",
                     A::cycle({A::half(Side::left), A::half(Side::right)}), {600, 0, 600, 800}, {0, 0, 600, 800}},
        RelativeCase{"cycleWithoutPlacementsKeepsTheWindow", A::cycle({A::larger(), A::restore()}), window,
                     window},
        RelativeCase{"emptyCycleKeepsTheWindow", A::cycle({}), window, window}),
    [](const auto& info) { return std::string(info.param.name); });

// The area inside the gaps on GL is (8, 8) to (1200, 800).
INSTANTIATE_TEST_SUITE_P(
    GappedLandscape, Relative,
    testing::Values(
        RelativeCase{"maximizeHeightKeepsTheOuterGap", A::maximizeHeight(), {100, 100, 300, 200},
                     {100, 8, 300, 792}, GL, kGaps},
        RelativeCase{"maximizeHeightAtTheScreensEdge", A::maximizeHeight(), {0, 50, 300, 200},
                     {8, 8, 300, 792}, GL, kGaps},
        RelativeCase{"moveToLeftEdge", A::moveToEdge(Edge::left), {300, 300, 200, 100}, {8, 300, 200, 100}, GL, kGaps},
        RelativeCase{"moveToRightEdge", A::moveToEdge(Edge::right), {300, 300, 200, 100}, {1000, 300, 200, 100}, GL, kGaps},
        RelativeCase{"moveToTopEdge", A::moveToEdge(Edge::top), {300, 300, 200, 100}, {300, 700, 200, 100}, GL, kGaps},
        RelativeCase{"moveToBottomEdge", A::moveToEdge(Edge::bottom), {300, 300, 200, 100}, {300, 8, 200, 100}, GL, kGaps},
        RelativeCase{"largerOfAMaximizedWindowStaysMaximized", A::larger(), {8, 8, 1192, 792}, {8, 8, 1192, 792}, GL, kGaps},
        RelativeCase{"largerAtTheCorner", A::larger(), {10, 10, 200, 200}, {8, 8, 230, 230}, GL, kGaps},
        RelativeCase{"smallerIsShiftedOffTheEdge", A::smaller(), {-20, 0, 400, 300}, {8, 15, 370, 270}, GL, kGaps},
        RelativeCase{"moveToCenterOfAWindowFillingTheScreen", A::moveToCenter(), GL, {8, 8, 1192, 792}, GL, kGaps},
        RelativeCase{"moveToCenterKeepsTheCentre", A::moveToCenter(), {0, 0, 200, 100}, {504, 354, 200, 100}, GL, kGaps}),
    [](const auto& info) { return std::string(info.param.name); });

// --- fit ---------------------------------------------------------------------------------------

struct FitCase {
    const char* name;
    // May lie partly or wholly outside the screen, and may be larger than it.
    Frame frame;
    Frame screen;
    // Equal to the input whenever the input already fits: fitting must not move a window that is
    // fine where it is.
    Frame expected;
};

// Tests the step that the relative actions above end with, on its own and without gaps.
class Fit : public testing::TestWithParam<FitCase> {};

// The order matters. A frame wider than the screen has no position that fits, so the size is cut
// first, and after that a shift is enough.
TEST_P(Fit, ShrinksThenShiftsIntoTheScreen) {
    const auto& c = GetParam();
    expectFrameEq(R::fit(c.frame, c.screen), c.expected);
}

// The shift is no larger than needed: a frame past the right and top edges ends flush with them,
// at 1200 - 400 = 800 and 800 - 300 = 500. The two directions are handled apart, so a frame that
// is too wide loses width but keeps its height and its y. On O the far corner works out as 1920 +
// 1200 - 400 = 2720 and 40 + 800 - 300 = 540.
INSTANTIATE_TEST_SUITE_P(
    Frames, Fit,
    testing::Values(
        FitCase{"insideIsUnchanged", window, S, window},
        FitCase{"exactlyTheScreenIsUnchanged", S, S, S},
        FitCase{"offLeftAndBottomIsShiftedIn", {-100, -50, 400, 300}, S, {0, 0, 400, 300}},
        FitCase{"offRightAndTopIsShiftedIn", {1000, 700, 400, 300}, S, {800, 500, 400, 300}},
        FitCase{"largerThanTheScreenBecomesTheScreen", {-300, -300, 5000, 4000}, S, S},
        FitCase{"tooWideOnlyLosesWidth", {500, 100, 1500, 300}, S, {0, 100, 1200, 300}},
        FitCase{"screenAwayFromOrigin", {0, 0, 400, 300}, O, {1920, 40, 400, 300}},
        FitCase{"farOffTheOtherScreen", {5000, 5000, 400, 300}, O, {2720, 540, 400, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- nextCycleStep -----------------------------------------------------------------------------

// Placements at 1, 3 and 4; the others are skipped.
const std::vector<A> mixedSteps = {
    A::moveToCenter(), A::half(Side::left), A::maximizeHeight(), A::half(Side::right),
    A::quarter(Corner::topLeft), A::restore(),
};

struct CycleCase {
    const char* name;
    // May mix placements with other actions. Indexes count all entries, including those that are
    // skipped.
    std::vector<A> steps;
    // Used to find the step the window is at, but only when no last step is given.
    Frame current;
    // The index remembered from the previous step, if there is one. It may be out of date, so
    // values past the end are allowed input.
    std::optional<std::size_t> lastStep;
    // The index of the step to take now, or nothing when the list holds no placement.
    std::optional<std::size_t> expected;
};

// The screen is S in each case, so the frames in the table are parts of 1200 x 800.
class NextCycleStep : public testing::TestWithParam<CycleCase> {};

// Compares the index, not the resulting frame, because two steps can have the same frame and still
// be different places in the cycle.
TEST_P(NextCycleStep, PicksTheFollowingPlacement) {
    const auto& c = GetParam();
    EXPECT_EQ(R::nextCycleStep(c.steps, c.current, S, c.lastStep), c.expected);
}

// Keeps the rows short. In the table it stands both for "no last step" and for "no step to take".
constexpr auto none = std::nullopt;

// From step 4 the search passes restore at 5 and the centre move at 0 and arrives at 1. A
// remembered index that is no placement gives the first placement: with 2 and the window on the
// left half the answer is 1, while going on from the index or from the frame would both give 3.
// The largest size_t is there because adding 1 to it wraps to 0. When two steps share a frame the
// first one matches, so the second is next and the cycle doesn't skip it.
INSTANTIATE_TEST_SUITE_P(
    Steps, NextCycleStep,
    testing::Values(
        CycleCase{"unknownFrameGoesToTheFirstPlacement", mixedSteps, window, none, 1},
        CycleCase{"matchedFrameGoesToTheNextPlacement", mixedSteps, {0, 0, 600, 800}, none, 3},
        CycleCase{"matchWithinTenPoints", mixedSteps, {610, -10, 590, 810}, none, 4},
        CycleCase{"matchedLastPlacementWrapsAround", mixedSteps, {0, 400, 600, 400}, none, 1},
        CycleCase{"lastStepIsFollowed", mixedSteps, window, 1, 3},
        CycleCase{"lastStepWinsOverTheFrame", mixedSteps, {0, 0, 600, 800}, 3, 4},
        CycleCase{"lastStepAtTheLastPlacementWrapsAround", mixedSteps, window, 4, 1},
        CycleCase{"lastStepNamingANonPlacement", mixedSteps, {0, 0, 600, 800}, 2, 1},
        CycleCase{"lastStepNamingTheTrailingNonPlacement", mixedSteps, window, 5, 1},
        CycleCase{"lastStepJustPastTheEnd", mixedSteps, window, 6, 1},
        CycleCase{"lastStepFarOutOfRange", mixedSteps, window, std::numeric_limits<std::size_t>::max(), 1},
        CycleCase{"aSinglePlacementFollowsItself", {A::restore(), A::fullscreen()}, S, none, 1},
        CycleCase{"sameFrameTwiceMatchesTheFirst",
                  {A::half(Side::left), A::custom(0, 0, 0.5, 1), A::fullscreen()}, {0, 0, 600, 800}, none, 1},
        CycleCase{"noPlacementGivesNothing", {A::larger(), A::cycle({A::fullscreen()})}, window, none, none},
        CycleCase{"noPlacementGivesNothingWithLastStep", {A::larger(), A::smaller()}, window, 0, none},
        CycleCase{"emptyGivesNothing", {}, window, 0, none}),
    [](const auto& info) { return std::string(info.param.name); });

// --- approximatelyEqual ------------------------------------------------------------------------

struct ToleranceCase {
    const char* name;
    // Compared with the base frame (100, 100, 400, 300) that the test sets up.
    Frame other;
    bool equal;
};

// The boundary is tested here directly. The cycle steps and the runs in the dispatcher tests
// depend on it.
class ApproximatelyEqual : public testing::TestWithParam<ToleranceCase> {};

// The four measures are judged one by one, not as a sum: being off by 10 in all of them is still
// equal.
TEST_P(ApproximatelyEqual, AllowsTenPointsInEachMeasure) {
    const Frame base{100, 100, 400, 300};
    // Checked in both directions, because a comparison that forgets the absolute value would
    // accept a large difference on one side.
    EXPECT_EQ(R::approximatelyEqual(base, GetParam().other), GetParam().equal);
    EXPECT_EQ(R::approximatelyEqual(GetParam().other, base), GetParam().equal);
}

// Each measure has a row at exactly 10 and one at 10.5, and the signs vary. The NaN row fixes how
// the comparison is written: "difference at most 10" is false for NaN, as wanted, while "not more
// than 10" would be true and let a broken frame count as a match.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ApproximatelyEqual,
    testing::Values(
        ToleranceCase{"same", {100, 100, 400, 300}, true},
        ToleranceCase{"xByTen", {110, 100, 400, 300}, true},
        ToleranceCase{"xByTenAndAHalf", {110.5, 100, 400, 300}, false},
        ToleranceCase{"yByMinusTen", {100, 90, 400, 300}, true},
        ToleranceCase{"yByTenAndAHalf", {100, 89.5, 400, 300}, false},
        ToleranceCase{"widthByTen", {100, 100, 410, 300}, true},
        ToleranceCase{"widthByTenAndAHalf", {100, 100, 389.5, 300}, false},
        ToleranceCase{"heightByTen", {100, 100, 400, 290}, true},
        ToleranceCase{"heightByTenAndAHalf", {100, 100, 400, 310.5}, false},
        ToleranceCase{"allByTen", {110, 90, 390, 310}, true},
        ToleranceCase{"notANumber", {std::nan(""), 100, 400, 300}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- input no screen or window ever reports ----------------------------------------------------

// A negative size is read as the same area measured from the other corner.
TEST(BadInput, NegativeSizesMeanTheMirroredFrame) {
    // The corner (700, 500) less 400 and 300 gives the origin (300, 200), so the frame covers the
    // same area as window.
    const Frame flipped{700, 500, -400, -300};  // covers (300, 200, 400, 300)
    expectFrameEq(R::fit(flipped, S), window);
    // The screen may be mirrored as well: this one covers S, so its left half has to be the same
    // 600 x 800.
    expectFrameEq(*R::rect(A::half(Side::left), {1200, 800, -1200, -800}), {0, 0, 600, 800});
    // The result comes back with a positive size, so callers don't have to deal with mirrored
    // frames.
    expectFrameEq(R::targetRect(A::moveToEdge(Edge::right), flipped, S), {800, 200, 400, 300});
    // Comparing the raw numbers would find 400 points between the two origins, so both frames have
    // to be put in order before they are compared.
    EXPECT_TRUE(R::approximatelyEqual(flipped, window));
}

TEST(BadInput, PayloadsOutsideTheirEnumerationPlaceNothing) {
    // A cast can put a number into an enumeration that none of its names has, so a switch over the
    // names needs a way out for the rest.
    const A strayHalf = A::half(static_cast<Side>(200));
    const A strayEdge = A::moveToEdge(static_cast<Edge>(200));
    EXPECT_FALSE(R::rect(strayHalf, S).has_value());
    // With six sixths and three thirds, 6 and 3 are the first values past the end, where a check
    // that is off by one would let them through.
    EXPECT_FALSE(R::rect(A::sixth(static_cast<SP>(6)), S).has_value());
    EXPECT_FALSE(R::rect(A::third(static_cast<TP>(3)), S).has_value());
    // Without a place to go, the window stays where it is. This holds for a placement and for a
    // relative move.
    expectFrameEq(R::targetRect(strayHalf, window, S), window);
    expectFrameEq(R::targetRect(strayEdge, window, S), window);
    // The stray half doesn't count as a placement, so the remembered step 0 is not valid and the
    // search gives the first real placement, at 1.
    EXPECT_EQ(R::nextCycleStep({strayHalf, A::fullscreen()}, window, S, 0), 1u);
}

// Every function over every action with NaN, infinities, extreme and negative values: each call
// returns (the sanitizer build turns any undefined behaviour into a failure), and a cycle step is
// always a placement inside the list.
TEST(BadInput, ExtremeNumbersGiveAResultForEveryAction) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double big = std::numeric_limits<double>::max();
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    // Besides the special values, 1e19 and -9.3e18 are ordinary doubles outside the range of a
    // signed 64-bit integer. Converting them to one is undefined behaviour, which the sanitizer
    // would report.
    const std::vector<double> values = {0, -0.0, 1, -1, nan, inf, -inf, big, -big, tiny, 1e19, -9.3e18};
    // Two ordinary frames come first, so extreme screens also meet normal windows and the other
    // way round. Then follow one without area and one with negative sizes.
    std::vector<Frame> frames = {S, P, {0, 0, 0, 0}, {-100, -100, -50, -50}};
    for (double v : values) {
        // Three shapes per value: all four measures extreme, a single bad width beside a good
        // height, and a height with the opposite sign. With the four above, this makes 4 + 12 * 3
        // = 40 frames.
        frames.push_back({v, v, v, v});
        frames.push_back({0, 0, v, 800});
        frames.push_back({v, 0, 1200, -v});
    }
    // One action of most kinds is enough here, but all four edges are listed, since each computes
    // a different measure.
    std::vector<A> actions = {A::fullscreen(), A::almostMaximize(), A::half(Side::center),
                              A::quarter(Corner::topRight), A::third(TP::center), A::twoThirds(TP::last),
                              A::fourth(FP::second), A::threeFourths(TFP::last), A::sixth(SP::bottomRight),
                              A::maximizeHeight(), A::larger(), A::smaller(), A::moveToCenter(),
                              A::moveToEdge(Edge::left), A::moveToEdge(Edge::right), A::moveToEdge(Edge::top),
                              A::moveToEdge(Edge::bottom), A::nextScreen(), A::previousScreen(), A::restore()};
    // The fractions themselves are extreme here, so the multiplication with the screen's size can
    // overflow or give NaN.
    for (double v : values) actions.push_back(A::custom(v, -v, v, v));
    // The cycle is built from the list as it is before the call, so it holds the other 32 actions
    // and not itself. It has to stay last, because the loop below takes its steps from the back of
    // the list.
    actions.push_back(A::cycle(actions));

    // Frames serve as screens and as windows, so 40 * 40 pairs meet 33 actions. The results are
    // discarded: returning at all is what is tested here.
    for (const Frame& screen : frames) {
        for (const Frame& current : frames) {
            for (const A& action : actions) {
                (void)R::rect(action, screen);
                (void)R::targetRect(action, current, screen);
            }
            (void)R::fit(current, screen);
            (void)R::approximatelyEqual(current, screen);
            // The 32 actions before the cycle. They include fullscreen and other placements, so
            // there is a step to be found in every round.
            const auto& steps = actions.back().steps();
            // No remembered step, the first index, and the index just past the end, which must not
            // be used to read the list.
            for (const std::optional<std::size_t> last : {std::optional<std::size_t>{}, std::optional<std::size_t>{0},
                                                          std::optional<std::size_t>{steps.size()}}) {
                const auto next = R::nextCycleStep(steps, current, screen, last);
                ASSERT_TRUE(next.has_value());
                // Has to stop the test on failure, since the next line uses the index.
                ASSERT_LT(*next, steps.size());
                // A frame full of NaN matches no step, and even then the answer has to be a
                // placement and not simply the next index.
                EXPECT_TRUE(isPlacement(steps[*next]));
            }
        }
    }
}

// --- gaps: cycles and the next screen ---------------------------------------------------------

TEST(GappedCycle, RecognisesItsStepsWithTheGaps) {
    // A gap of 12 puts the left half 12 points from where it is without gaps, past the tolerance of 10.
    const std::vector<A> halves{A::half(Side::left), A::half(Side::right)};
    // Gives (12, 12, 586, 784): the half is (1208 - 12) / 2 = 598 less one gap, and the height is
    // 808 less two.
    const Frame leftHalf = *R::rect(halves[0], GL, 12);
    // The gap is passed to the search as well. Compared with the plain left half at x 0, this
    // frame would match nothing and the cycle would go back to step 0.
    EXPECT_EQ(R::nextCycleStep(halves, leftHalf, GL, std::nullopt, 12), 1u);
    // Moved by the full tolerance in both directions, to (22, 2), it still counts as the left
    // half.
    EXPECT_EQ(R::nextCycleStep(halves, {leftHalf.x + 10, leftHalf.y - 10, leftHalf.width, leftHalf.height}, GL,
                               std::nullopt, 12),
              1u);
    // The same cycle as an action: recognising the step and placing the next one must both use the
    // gap, which puts the right half at 12 + 598 = 610.
    expectFrameEq(R::targetRect(A::cycle(halves), leftHalf, GL, 12), *R::rect(halves[1], GL, 12));
}

// Carrying a window over takes two steps: asCustom() turns its frame into fractions of the area
// inside the gaps, and rect() applies them to the other screen. The fractions leave out the gaps,
// so these stay 8 points wide and are not scaled.
TEST(GappedNeighbourScreen, APlacementIsTheSamePlacementOnAnotherScreen) {
    // Halves, quarters, sixths and fullscreen have the same shape on both screens. Thirds and
    // fourths would not do here: they are columns on GL and rows on GP.
    for (const A& placement : {A::half(Side::right), A::sixth(SP::bottomCenter), A::fullscreen(), A::quarter(Corner::topLeft)}) {
        // For the right half, (608 - 8) / 1200 = 0.5 and (592 + 8) / 1200 = 0.5. On GP that gives
        // x -800 + 0.5 * 800 = -400 and width 400 - 8 = 392.
        const Frame there = *R::rect(R::asCustom(*R::rect(placement, GL, kGaps), GL, kGaps), GP, kGaps);
        expectFrameEq(there, *R::rect(placement, GP, kGaps));
    }
}

}  // namespace
}  // namespace qorl
