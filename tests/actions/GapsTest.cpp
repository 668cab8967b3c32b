// The geometry with gaps: every family's frames, relative moves kept inside, cycles, screens too small for the gaps.
#include "actions/ActionResolver.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qorl {
namespace {

using A = Action;
namespace R = ActionResolver;
using Side = A::Side;
using Corner = A::Corner;
using TP = A::ThirdPosition;
using FP = A::FourthPosition;
using TFP = A::ThreeFourthsPosition;
using SP = A::SixthPosition;
using Edge = A::Edge;

constexpr double kGaps = 8;
// Sizes chosen so that the frames are whole numbers: one gap less, 1200 splits into twelfths and 800 into halves.
const Frame L{0, 0, 1208, 808};         // landscape at the origin
const Frame P{-808, 100, 808, 1208};    // portrait, left of the first screen and above its bottom

void expectFrameEq(const Frame& actual, const Frame& expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

struct GappedCase {
    const char* name;
    A action;
    Frame screen;
    Frame expected;
    double gaps = kGaps;
};

class GappedPlacement : public testing::TestWithParam<GappedCase> {};

TEST_P(GappedPlacement, LandsOnItsPlaceLessTheGaps) {
    const auto& c = GetParam();
    const auto place = R::rect(c.action, c.screen, c.gaps);
    ASSERT_TRUE(place.has_value());
    expectFrameEq(*place, c.expected);
    expectFrameEq(R::targetRect(c.action, {10, 20, 30, 40}, c.screen, c.gaps), c.expected);
}

// Neighbours 8 apart (a left half ends at 600, a right half starts at 608), 8 from every edge of the screen.
INSTANTIATE_TEST_SUITE_P(
    Landscape, GappedPlacement,
    testing::Values(
        GappedCase{"maximizeKeepsTheOuterGap", A::fullscreen(), L, {8, 8, 1192, 792}},
        GappedCase{"almostMaximizeIsNinetyPercentOfTheScreen", A::almostMaximize(), L, {60.4, 40.4, 1087.2, 727.2}},
        GappedCase{"halfLeft", A::half(Side::left), L, {8, 8, 592, 792}},
        GappedCase{"halfRight", A::half(Side::right), L, {608, 8, 592, 792}},
        GappedCase{"halfTop", A::half(Side::top), L, {8, 408, 1192, 392}},
        GappedCase{"halfBottom", A::half(Side::bottom), L, {8, 8, 1192, 392}},
        GappedCase{"halfCenter", A::half(Side::center), L, {308, 8, 592, 792}},
        GappedCase{"quarterTopLeft", A::quarter(Corner::topLeft), L, {8, 408, 592, 392}},
        GappedCase{"quarterTopRight", A::quarter(Corner::topRight), L, {608, 408, 592, 392}},
        GappedCase{"quarterBottomLeft", A::quarter(Corner::bottomLeft), L, {8, 8, 592, 392}},
        GappedCase{"quarterBottomRight", A::quarter(Corner::bottomRight), L, {608, 8, 592, 392}},
        GappedCase{"thirdFirst", A::third(TP::first), L, {8, 8, 392, 792}},
        GappedCase{"thirdCenter", A::third(TP::center), L, {408, 8, 392, 792}},
        GappedCase{"thirdLast", A::third(TP::last), L, {808, 8, 392, 792}},
        GappedCase{"twoThirdsFirst", A::twoThirds(TP::first), L, {8, 8, 792, 792}},
        GappedCase{"twoThirdsCenter", A::twoThirds(TP::center), L, {208, 8, 792, 792}},
        GappedCase{"twoThirdsLast", A::twoThirds(TP::last), L, {408, 8, 792, 792}},
        GappedCase{"fourthFirst", A::fourth(FP::first), L, {8, 8, 292, 792}},
        GappedCase{"fourthSecond", A::fourth(FP::second), L, {308, 8, 292, 792}},
        GappedCase{"fourthThird", A::fourth(FP::third), L, {608, 8, 292, 792}},
        GappedCase{"fourthLast", A::fourth(FP::last), L, {908, 8, 292, 792}},
        GappedCase{"threeFourthsFirst", A::threeFourths(TFP::first), L, {8, 8, 892, 792}},
        GappedCase{"threeFourthsLast", A::threeFourths(TFP::last), L, {308, 8, 892, 792}},
        GappedCase{"sixthTopLeft", A::sixth(SP::topLeft), L, {8, 408, 392, 392}},
        GappedCase{"sixthTopCenter", A::sixth(SP::topCenter), L, {408, 408, 392, 392}},
        GappedCase{"sixthTopRight", A::sixth(SP::topRight), L, {808, 408, 392, 392}},
        GappedCase{"sixthBottomLeft", A::sixth(SP::bottomLeft), L, {8, 8, 392, 392}},
        GappedCase{"sixthBottomCenter", A::sixth(SP::bottomCenter), L, {408, 8, 392, 392}},
        GappedCase{"sixthBottomRight", A::sixth(SP::bottomRight), L, {808, 8, 392, 392}},
        GappedCase{"customIsMeasuredLikeTheOthers", A::custom(0.25, 0.5, 0.5, 0.25), L, {308, 408, 592, 192}},
        GappedCase{"customNarrowerThanAGapStaysEmpty", A::custom(0.5, 0, 0.004, 1), L, {608, 8, 0, 792}},
        GappedCase{"almostMaximizeStaysInsideLargeGaps", A::almostMaximize(), {0, 0, 400, 400}, {40, 40, 320, 320},
                   40}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows from the top, 8 apart; the screen's top is at 1308.
INSTANTIATE_TEST_SUITE_P(
    Portrait, GappedPlacement,
    testing::Values(
        GappedCase{"maximizeKeepsTheOuterGap", A::fullscreen(), P, {-800, 108, 792, 1192}},
        GappedCase{"almostMaximizeIsNinetyPercentOfTheScreen", A::almostMaximize(), P, {-767.6, 160.4, 727.2, 1087.2}},
        GappedCase{"halfLeft", A::half(Side::left), P, {-800, 108, 392, 1192}},
        GappedCase{"halfRight", A::half(Side::right), P, {-400, 108, 392, 1192}},
        GappedCase{"halfTop", A::half(Side::top), P, {-800, 708, 792, 592}},
        GappedCase{"halfBottom", A::half(Side::bottom), P, {-800, 108, 792, 592}},
        GappedCase{"halfCenter", A::half(Side::center), P, {-600, 108, 392, 1192}},
        GappedCase{"quarterTopLeft", A::quarter(Corner::topLeft), P, {-800, 708, 392, 592}},
        GappedCase{"quarterTopRight", A::quarter(Corner::topRight), P, {-400, 708, 392, 592}},
        GappedCase{"quarterBottomLeft", A::quarter(Corner::bottomLeft), P, {-800, 108, 392, 592}},
        GappedCase{"quarterBottomRight", A::quarter(Corner::bottomRight), P, {-400, 108, 392, 592}},
        GappedCase{"thirdFirstIsTop", A::third(TP::first), P, {-800, 908, 792, 392}},
        GappedCase{"thirdCenter", A::third(TP::center), P, {-800, 508, 792, 392}},
        GappedCase{"thirdLast", A::third(TP::last), P, {-800, 108, 792, 392}},
        GappedCase{"twoThirdsFirst", A::twoThirds(TP::first), P, {-800, 508, 792, 792}},
        GappedCase{"twoThirdsCenter", A::twoThirds(TP::center), P, {-800, 308, 792, 792}},
        GappedCase{"twoThirdsLast", A::twoThirds(TP::last), P, {-800, 108, 792, 792}},
        GappedCase{"fourthFirst", A::fourth(FP::first), P, {-800, 1008, 792, 292}},
        GappedCase{"fourthSecond", A::fourth(FP::second), P, {-800, 708, 792, 292}},
        GappedCase{"fourthThird", A::fourth(FP::third), P, {-800, 408, 792, 292}},
        GappedCase{"fourthLast", A::fourth(FP::last), P, {-800, 108, 792, 292}},
        GappedCase{"threeFourthsFirst", A::threeFourths(TFP::first), P, {-800, 408, 792, 892}},
        GappedCase{"threeFourthsLast", A::threeFourths(TFP::last), P, {-800, 108, 792, 892}},
        GappedCase{"sixthTopLeft", A::sixth(SP::topLeft), P, {-800, 708, 800.0 / 3 - 8, 592}},
        GappedCase{"sixthTopCenter", A::sixth(SP::topCenter), P, {-800 + 800.0 / 3, 708, 800.0 / 3 - 8, 592}},
        GappedCase{"sixthTopRight", A::sixth(SP::topRight), P, {-800 + 1600.0 / 3, 708, 800.0 / 3 - 8, 592}},
        GappedCase{"sixthBottomLeft", A::sixth(SP::bottomLeft), P, {-800, 108, 800.0 / 3 - 8, 592}},
        GappedCase{"sixthBottomCenter", A::sixth(SP::bottomCenter), P, {-800 + 800.0 / 3, 108, 800.0 / 3 - 8, 592}},
        GappedCase{"sixthBottomRight", A::sixth(SP::bottomRight), P, {-800 + 1600.0 / 3, 108, 800.0 / 3 - 8, 592}},
        GappedCase{"custom", A::custom(0.25, 0.5, 0.5, 0.25), P, {-600, 708, 392, 292}}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen whose smaller side is under four gaps gets none: 300 high takes gaps of 75 but not 76.
INSTANTIATE_TEST_SUITE_P(
    SmallScreen, GappedPlacement,
    testing::Values(GappedCase{"aQuarterOfTheSmallerSideIsKept", A::half(Side::left), {0, 0, 400, 300},
                               {75, 75, 87.5, 150}, 75},
                    GappedCase{"moreThanAQuarterIsLeftOut", A::half(Side::left), {0, 0, 400, 300},
                               {0, 0, 200, 300}, 76},
                    GappedCase{"maximizeWithoutTheGapsItCannotHold", A::fullscreen(), {0, 0, 400, 300},
                               {0, 0, 400, 300}, 76}),
    [](const auto& info) { return std::string(info.param.name); });

struct GappedRelativeCase {
    const char* name;
    A action;
    Frame current;
    Frame expected;
};

class GappedRelative : public testing::TestWithParam<GappedRelativeCase> {};

TEST_P(GappedRelative, StaysInsideTheGaps) {
    const auto& c = GetParam();
    expectFrameEq(R::targetRect(c.action, c.current, L, kGaps), c.expected);
}

// The area inside the gaps on L is (8, 8) to (1200, 800).
INSTANTIATE_TEST_SUITE_P(
    Landscape, GappedRelative,
    testing::Values(
        GappedRelativeCase{"maximizeHeightKeepsTheOuterGap", A::maximizeHeight(), {100, 100, 300, 200},
                           {100, 8, 300, 792}},
        GappedRelativeCase{"maximizeHeightAtTheScreensEdge", A::maximizeHeight(), {0, 50, 300, 200},
                           {8, 8, 300, 792}},
        GappedRelativeCase{"moveToLeftEdge", A::moveToEdge(Edge::left), {300, 300, 200, 100}, {8, 300, 200, 100}},
        GappedRelativeCase{"moveToRightEdge", A::moveToEdge(Edge::right), {300, 300, 200, 100}, {1000, 300, 200, 100}},
        GappedRelativeCase{"moveToTopEdge", A::moveToEdge(Edge::top), {300, 300, 200, 100}, {300, 700, 200, 100}},
        GappedRelativeCase{"moveToBottomEdge", A::moveToEdge(Edge::bottom), {300, 300, 200, 100}, {300, 8, 200, 100}},
        GappedRelativeCase{"largerOfAMaximizedWindowStaysMaximized", A::larger(), {8, 8, 1192, 792}, {8, 8, 1192, 792}},
        GappedRelativeCase{"largerAtTheCorner", A::larger(), {10, 10, 200, 200}, {8, 8, 230, 230}},
        GappedRelativeCase{"smallerIsShiftedOffTheEdge", A::smaller(), {-20, 0, 400, 300}, {8, 15, 370, 270}},
        GappedRelativeCase{"moveToCenterOfAWindowFillingTheScreen", A::moveToCenter(), L, {8, 8, 1192, 792}},
        GappedRelativeCase{"moveToCenterKeepsTheCentre", A::moveToCenter(), {0, 0, 200, 100}, {504, 354, 200, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GappedCycle, RecognisesItsStepsWithTheGaps) {
    // A gap of 12 puts the left half 12 points from where it is without gaps, past the tolerance of 10.
    const std::vector<A> halves{A::half(Side::left), A::half(Side::right)};
    const Frame leftHalf = *R::rect(halves[0], L, 12);
    EXPECT_EQ(R::nextCycleStep(halves, leftHalf, L, std::nullopt, 12), 1u);
    EXPECT_EQ(R::nextCycleStep(halves, {leftHalf.x + 10, leftHalf.y - 10, leftHalf.width, leftHalf.height}, L,
                               std::nullopt, 12),
              1u);
    expectFrameEq(R::targetRect(A::cycle(halves), leftHalf, L, 12), *R::rect(halves[1], L, 12));
}

TEST(GappedNeighbourScreen, APlacementIsTheSamePlacementOnAnotherScreen) {
    for (const A& placement : {A::half(Side::right), A::sixth(SP::bottomCenter), A::fullscreen(), A::quarter(Corner::topLeft)}) {
        const Frame there = *R::rect(R::asCustom(*R::rect(placement, L, kGaps), L, kGaps), P, kGaps);
        expectFrameEq(there, *R::rect(placement, P, kGaps));
    }
}

}  // namespace
}  // namespace qorl
