// The geometry: placements, relative moves, fitting, cycle stepping and the 10-point tolerance.
#include "actions/ActionResolver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qorl {
namespace {

using A = Action;
namespace R = ActionResolver;

const Frame S{0, 0, 1200, 800};         // landscape
const Frame P{0, 0, 800, 1200};         // portrait
const Frame Q{0, 0, 900, 900};          // square counts as landscape
const Frame O{1920, 40, 1200, 800};     // a second monitor, below a top panel
const Frame OP{-800, 100, 800, 1200};   // a portrait monitor left of the first

// Sixths and thirds are not exact in binary; the last bits may differ with equivalent arithmetic.
void expectFrameEq(const Frame& actual, const Frame& expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

// --- rect: placements --------------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    A action;
    Frame screen;
    Frame expected;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, LandsOnItsPlace) {
    const auto& c = GetParam();
    const auto place = R::rect(c.action, c.screen);
    ASSERT_TRUE(place.has_value());
    expectFrameEq(*place, c.expected);
}

TEST_P(Placement, IsWhatTargetRectGivesWhereverTheWindowIs) {
    const auto& c = GetParam();
    for (const Frame current : {Frame{10, 20, 30, 40}, Frame{-5000, 9000, 3, 3}, c.screen}) {
        expectFrameEq(R::targetRect(c.action, current, c.screen), c.expected);
    }
}

using Side = A::Side;
using Corner = A::Corner;
using TP = A::ThirdPosition;
using FP = A::FourthPosition;
using TFP = A::ThreeFourthsPosition;
using SP = A::SixthPosition;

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

INSTANTIATE_TEST_SUITE_P(
    Square, Placement,
    testing::Values(
        PlacementCase{"thirdFirstIsLeftColumn", A::third(TP::first), Q, {0, 0, 300, 900}},
        PlacementCase{"fourthLastIsRightColumn", A::fourth(FP::last), Q, {675, 0, 225, 900}},
        PlacementCase{"twoThirdsCenter", A::twoThirds(TP::center), Q, {150, 0, 600, 900}}),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST(Rect, GivesNothingForActionsThatAreNotPlacements) {
    for (const A& action : {A::cycle({A::fullscreen()}), A::maximizeHeight(), A::larger(), A::smaller(),
                            A::moveToCenter(), A::moveToEdge(A::Edge::left), A::nextScreen(),
                            A::previousScreen(), A::restore()}) {
        EXPECT_FALSE(R::rect(action, S).has_value()) << kindName(action.kind());
    }
}

// --- targetRect: actions relative to the current frame -----------------------------------------

struct RelativeCase {
    const char* name;
    A action;
    Frame current;
    Frame expected;
    Frame screen = S;
};

class Relative : public testing::TestWithParam<RelativeCase> {};

TEST_P(Relative, MovesTheCurrentFrame) {
    const auto& c = GetParam();
    expectFrameEq(R::targetRect(c.action, c.current, c.screen), c.expected);
}

using Edge = A::Edge;
const Frame window{300, 200, 400, 300};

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

// --- fit ---------------------------------------------------------------------------------------

struct FitCase {
    const char* name;
    Frame frame;
    Frame screen;
    Frame expected;
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, ShrinksThenShiftsIntoTheScreen) {
    const auto& c = GetParam();
    expectFrameEq(R::fit(c.frame, c.screen), c.expected);
}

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
    std::vector<A> steps;
    Frame current;
    std::optional<std::size_t> lastStep;
    std::optional<std::size_t> expected;
};

class NextCycleStep : public testing::TestWithParam<CycleCase> {};

TEST_P(NextCycleStep, PicksTheFollowingPlacement) {
    const auto& c = GetParam();
    EXPECT_EQ(R::nextCycleStep(c.steps, c.current, S, c.lastStep), c.expected);
}

constexpr auto none = std::nullopt;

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
    Frame other;
    bool equal;
};

class ApproximatelyEqual : public testing::TestWithParam<ToleranceCase> {};

TEST_P(ApproximatelyEqual, AllowsTenPointsInEachMeasure) {
    const Frame base{100, 100, 400, 300};
    EXPECT_EQ(R::approximatelyEqual(base, GetParam().other), GetParam().equal);
    EXPECT_EQ(R::approximatelyEqual(GetParam().other, base), GetParam().equal);
}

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
    const Frame flipped{700, 500, -400, -300};  // covers (300, 200, 400, 300)
    expectFrameEq(R::fit(flipped, S), window);
    expectFrameEq(*R::rect(A::half(Side::left), {1200, 800, -1200, -800}), {0, 0, 600, 800});
    expectFrameEq(R::targetRect(A::moveToEdge(Edge::right), flipped, S), {800, 200, 400, 300});
    EXPECT_TRUE(R::approximatelyEqual(flipped, window));
}

TEST(BadInput, PayloadsOutsideTheirEnumerationPlaceNothing) {
    const A strayHalf = A::half(static_cast<Side>(200));
    const A strayEdge = A::moveToEdge(static_cast<Edge>(200));
    EXPECT_FALSE(R::rect(strayHalf, S).has_value());
    EXPECT_FALSE(R::rect(A::sixth(static_cast<SP>(6)), S).has_value());
    EXPECT_FALSE(R::rect(A::third(static_cast<TP>(3)), S).has_value());
    expectFrameEq(R::targetRect(strayHalf, window, S), window);
    expectFrameEq(R::targetRect(strayEdge, window, S), window);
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
    const std::vector<double> values = {0, -0.0, 1, -1, nan, inf, -inf, big, -big, tiny, 1e19, -9.3e18};
    std::vector<Frame> frames = {S, P, {0, 0, 0, 0}, {-100, -100, -50, -50}};
    for (double v : values) {
        frames.push_back({v, v, v, v});
        frames.push_back({0, 0, v, 800});
        frames.push_back({v, 0, 1200, -v});
    }
    std::vector<A> actions = {A::fullscreen(), A::almostMaximize(), A::half(Side::center),
                              A::quarter(Corner::topRight), A::third(TP::center), A::twoThirds(TP::last),
                              A::fourth(FP::second), A::threeFourths(TFP::last), A::sixth(SP::bottomRight),
                              A::maximizeHeight(), A::larger(), A::smaller(), A::moveToCenter(),
                              A::moveToEdge(Edge::left), A::moveToEdge(Edge::right), A::moveToEdge(Edge::top),
                              A::moveToEdge(Edge::bottom), A::nextScreen(), A::previousScreen(), A::restore()};
    for (double v : values) actions.push_back(A::custom(v, -v, v, v));
    actions.push_back(A::cycle(actions));

    for (const Frame& screen : frames) {
        for (const Frame& current : frames) {
            for (const A& action : actions) {
                (void)R::rect(action, screen);
                (void)R::targetRect(action, current, screen);
            }
            (void)R::fit(current, screen);
            (void)R::approximatelyEqual(current, screen);
            const auto& steps = actions.back().steps();
            for (const std::optional<std::size_t> last : {std::optional<std::size_t>{}, std::optional<std::size_t>{0},
                                                          std::optional<std::size_t>{steps.size()}}) {
                const auto next = R::nextCycleStep(steps, current, screen, last);
                ASSERT_TRUE(next.has_value());
                ASSERT_LT(*next, steps.size());
                EXPECT_TRUE(isPlacement(steps[*next]));
            }
        }
    }
}

}  // namespace
}  // namespace qorl
