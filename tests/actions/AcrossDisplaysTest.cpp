// A repeated half or quarter carried to the neighbouring display: arrangements of displays, gaps, tolerance.
#include "actions/AcrossDisplays.hpp"
#include "actions/ActionResolver.hpp"
#include "tests/actions/FramePrinting.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qorl {
namespace {

using A = Action;
using Side = A::Side;
using Corner = A::Corner;

// Screen coordinates (y up), as the dispatch hands them to the geometry.
Screen screen(Frame frame) { return {frame, frame}; }

// A 1440 x 900 laptop with a 25-point panel at its top, and a larger monitor to its right, lower on the desktop.
const std::vector<Screen> kSideBySide{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}, screen({1440, -180, 1920, 1080})};
// A wider screen above a smaller one.
const std::vector<Screen> kStacked{screen({0, 0, 1200, 800}), screen({-200, 800, 1600, 900})};
// A corner screen, one to its right and one above it: the other two are diagonal to each other.
const std::vector<Screen> kL{screen({0, 0, 1000, 800}), screen({1000, 0, 1000, 800}), screen({0, 800, 1000, 800})};
// Three in a row, listed out of order.
const std::vector<Screen> kShuffled{screen({2000, 0, 1000, 800}), screen({0, 0, 1000, 800}),
                                    screen({1000, 0, 1000, 800})};
// A tall screen with two stacked to its right, the lower one listed first.
const std::vector<Screen> kTallBesideTwo{screen({0, 0, 1000, 1600}), screen({1000, 0, 1000, 800}),
                                         screen({1000, 800, 1000, 800})};
// Sized for gaps of 8: one gap less, each splits into whole halves.
const std::vector<Screen> kGapped{screen({0, 0, 1208, 808}), screen({1208, 0, 1208, 808})};

// Cases are filled in by position, so the order of these fields is part of every entry below. The
// last two can be left off and are then 0; a case that shifts the window without gaps still has to
// write the 0 for the gaps first, as in "0, 10".
struct CarryCase {
    // Becomes the last part of the test's name through the lambda given to each instantiation, so
    // it must be unique within its list and made of letters and digits, which GoogleTest requires
    // of parameter names.
    std::string name;
    // GoogleTest finds this by argument-dependent lookup and prints the case by its name in place
    // of a dump of its bytes.
    friend void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Screen> screens;
    // Index into screens, used unchecked, so it must be below their number. The screen in the
    // expected result is an index into the same list.
    std::size_t from;
    A action;
    // Empty when the window is to stay where it is.
    std::optional<AcrossDisplays::Carried> expected;
    // Goes both into the starting rectangle and into the carry. With 8, a 1208-point width less
    // one gap leaves 1200, halved to 600, less another gap 592: the left half of a screen at 1208
    // runs from 1216 to 1808.
    double gaps = 0;
    // Negative values shift it left.
    double offPlace = 0;  // how far right of the action's place the window sits
};

// Holds no state; both lists below run through the one test body.
class Carry : public testing::TestWithParam<CarryCase> {};

// The start is computed from the action, while the expected frames are written out as numbers, so
// the target geometry is checked against values that do not come from the resolver.
TEST_P(Carry, FromTheActionsPlaceToTheOppositePlaceOnTheNeighbour) {
    const auto& c = GetParam();
    // Dereferenced without a check: a case may only use an action that has a rectangle. It is
    // taken in the visible frame, so the laptop's right half is 720 by 875, clear of the panel.
    Frame window = *ActionResolver::rect(c.action, c.screens[c.from].visibleFrame, c.gaps);
    // Only x moves; the size and y stay exact, so the tolerance is exercised horizontally alone.
    window.x += c.offPlace;
    const auto carried = AcrossDisplays::carried(c.action, window, c.screens, c.from, c.gaps);
    // A fatal assertion, because the lines below dereference both optionals: a mismatch ends the
    // test here, and past it they are both full or both empty.
    ASSERT_EQ(carried.has_value(), c.expected.has_value());
    if (!carried) return;
    EXPECT_EQ(carried->screen, c.expected->screen);
    // The shift is not carried along: a window 10 points off its place is still expected at x 1440
    // on the monitor, not 1450.
    EXPECT_EQ(carried->frame, c.expected->frame);
}

using C = AcrossDisplays::Carried;

// Every window here sits exactly on its place. Frames are on the target's visible frame: a quarter
// arriving on the laptop is 437.5 high, half of 875. In the L, the two arms touch only at a
// corner, which does not make them neighbours. Beside the tall screen both candidates start at x
// 1000, so the window's height decides: its top right quarter spans y 800 to 1600, which is the
// extent of screen 2, although screen 1 is listed first.
INSTANTIATE_TEST_SUITE_P(
    Arrangements, Carry,
    testing::Values(
        CarryCase{"HalfRightToTheLeftHalfOfTheLargerScreen", kSideBySide, 0, A::half(Side::right),
                  C{1, {1440, -180, 960, 1080}}},
        CarryCase{"HalfLeftToTheRightHalfOfTheVisibleFrame", kSideBySide, 1, A::half(Side::left),
                  C{0, {720, 0, 720, 875}}},
        CarryCase{"HalfRightAtTheDesktopsEdgeStays", kSideBySide, 1, A::half(Side::right), std::nullopt},
        CarryCase{"HalfLeftAtTheDesktopsEdgeStays", kSideBySide, 0, A::half(Side::left), std::nullopt},
        CarryCase{"HalfTopWithNothingAboveStays", kSideBySide, 0, A::half(Side::top), std::nullopt},
        CarryCase{"QuarterTopLeftToTheTopRightQuarterOnTheLeft", kSideBySide, 1, A::quarter(Corner::topLeft),
                  C{0, {720, 437.5, 720, 437.5}}},
        CarryCase{"QuarterBottomLeftToTheBottomRightQuarterOnTheLeft", kSideBySide, 1,
                  A::quarter(Corner::bottomLeft), C{0, {720, 0, 720, 437.5}}},
        CarryCase{"QuarterTopRightToTheTopLeftQuarterOnTheRight", kSideBySide, 0, A::quarter(Corner::topRight),
                  C{1, {1440, 360, 960, 540}}},
        CarryCase{"QuarterBottomRightToTheBottomLeftQuarterOnTheRight", kSideBySide, 0,
                  A::quarter(Corner::bottomRight), C{1, {1440, -180, 960, 540}}},
        CarryCase{"QuarterTopLeftAtTheDesktopsEdgeStays", kSideBySide, 0, A::quarter(Corner::topLeft), std::nullopt},

        CarryCase{"HalfTopToTheBottomHalfOfTheScreenAbove", kStacked, 0, A::half(Side::top),
                  C{1, {-200, 800, 1600, 450}}},
        CarryCase{"HalfBottomToTheTopHalfOfTheScreenBelow", kStacked, 1, A::half(Side::bottom),
                  C{0, {0, 400, 1200, 400}}},
        CarryCase{"HalfTopOfTheTopScreenStays", kStacked, 1, A::half(Side::top), std::nullopt},
        CarryCase{"QuartersDoNotMoveUpOrDown", kStacked, 0, A::quarter(Corner::topRight), std::nullopt},
        CarryCase{"HalfLeftWithNothingBesideStays", kStacked, 0, A::half(Side::left), std::nullopt},

        CarryCase{"InAnLTheCornerGoesUp", kL, 0, A::half(Side::top), C{2, {0, 800, 1000, 400}}},
        CarryCase{"InAnLTheCornerGoesRight", kL, 0, A::half(Side::right), C{1, {1000, 0, 500, 800}}},
        CarryCase{"InAnLTheTopComesDownToTheCorner", kL, 2, A::half(Side::bottom), C{0, {0, 400, 1000, 400}}},
        CarryCase{"InAnLTheArmsDiagonalScreenIsNotAboveIt", kL, 1, A::half(Side::top), std::nullopt},
        CarryCase{"InAnLTheArmsDiagonalScreenIsNotBesideIt", kL, 2, A::half(Side::right), std::nullopt},

        CarryCase{"TheNearestScreenNotTheListsOrder", kShuffled, 1, A::half(Side::right),
                  C{2, {1000, 0, 500, 800}}},
        CarryCase{"TheNearestScreenToTheLeft", kShuffled, 0, A::half(Side::left), C{2, {1500, 0, 500, 800}}},
        CarryCase{"AScreenAfterAnEmptyStretchIsStillTheNeighbour",
                  {screen({0, 0, 1000, 800}), screen({1100, 0, 1000, 800})}, 0, A::half(Side::right),
                  C{1, {1100, 0, 500, 800}}},
        CarryCase{"OfTwoEquallyNearTheOneBesideTheWindowTop", kTallBesideTwo, 0, A::quarter(Corner::topRight),
                  C{2, {1000, 1200, 500, 400}}},
        CarryCase{"OfTwoEquallyNearTheOneBesideTheWindowBottom", kTallBesideTwo, 0,
                  A::quarter(Corner::bottomRight), C{1, {1000, 0, 500, 400}}},

        CarryCase{"GappedHalfRightToTheGappedLeftHalf", kGapped, 0, A::half(Side::right),
                  C{1, {1216, 8, 592, 792}}, 8},
        CarryCase{"GappedQuarterTopLeftToTheGappedTopRight", kGapped, 1, A::quarter(Corner::topLeft),
                  C{0, {608, 408, 592, 392}}, 8},
        CarryCase{"GappedAtTheDesktopsEdgeStays", kGapped, 1, A::half(Side::right), std::nullopt, 8}),
    [](const auto& info) { return info.param.name; });

// The first two cases fix the limit without gaps: 10 points off still carries, 11 does not. The
// third shifts the gapped right half from x 608 to 600. The last three start on the laptop, which
// has a monitor to its right, so it is the action that keeps them there; the last third even ends
// at the shared edge, from 960 to 1440.
INSTANTIATE_TEST_SUITE_P(
    WhatCounts, Carry,
    testing::Values(
        CarryCase{"TenPointsOffThePlaceIsThere", kSideBySide, 0, A::half(Side::right),
                  C{1, {1440, -180, 960, 1080}}, 0, 10},
        CarryCase{"ElevenPointsOffIsNotThere", kSideBySide, 0, A::half(Side::right), std::nullopt, 0, 11},
        CarryCase{"WithGapsAGapOffThePlaceIsThere", kGapped, 0, A::half(Side::right),
                  C{1, {1216, 8, 592, 792}}, 8, -8},
        CarryCase{"TheCentreHalfStays", kSideBySide, 0, A::half(Side::center), std::nullopt},
        CarryCase{"AThirdStays", kSideBySide, 0, A::third(A::ThirdPosition::last), std::nullopt},
        CarryCase{"FullscreenStays", kSideBySide, 0, A::fullscreen(), std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qorl
