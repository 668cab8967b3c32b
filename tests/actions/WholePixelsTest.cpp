// Frames on whole pixels: placements that share an edge share it on screen; absurd frames stay sendable.
#include "actions/ActionResolver.hpp"
#include "actions/CoordinateConverter.hpp"
#include "actions/WholePixels.hpp"
#include "tests/actions/TilingFamilies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qorl {
namespace {

// Visible frames in desktop coordinates (y down) on a desktop whose first screen is 1366 × 768 high.
constexpr double kFirstScreenHeight = 768;
struct ScreenCase {
    const char* name;
    Frame visible;
};
const ScreenCase kScreens[] = {
    {"oddWidth", {0, 0, 1366, 768}},
    {"oddWidthAndHeight", {0, 0, 1367, 767}},
    {"belowAnOddPanel", {0, 27, 1366, 741}},
    {"secondMonitorAtAnOddOffset", {1366, 0, 1279, 1023}},
    {"leftOfTheFirst", {-1081, 13, 1081, 1917}},
    {"acrossTheOrigin", {-690, 391, 1366, 768}},  // in screen coordinates (y up) across it vertically too
};

class Tiling : public ::testing::TestWithParam<ScreenCase> {};

// The family's frames on screen: placed, turned back into desktop coordinates and snapped, as a move sends them.
std::vector<Frame> onScreen(const testing::TilingFamily& family, const Frame& visible, double gaps) {
    const Frame screenVisible = CoordinateConverter::convert(visible, kFirstScreenHeight);
    std::vector<Frame> frames;
    for (const Action& placement : family.placements) {
        const Frame place = *ActionResolver::rect(placement, screenVisible, gaps);
        frames.push_back(WholePixels::snapped(CoordinateConverter::convert(place, kFirstScreenHeight)));
    }
    return frames;
}

TEST_P(Tiling, EveryFamilyCoversTheVisibleFrameWithNoSeamAndNoOverlap) {
    const Frame visible = GetParam().visible;
    for (const auto& family : testing::tilingFamilies()) {
        EXPECT_EQ(testing::tilingFault(onScreen(family, visible, 0), visible), "") << family.name;
    }
}

// Odd gaps put the inner edges on half pixels; on a screen across the origin they round on both sides of zero.
TEST_P(Tiling, WithGapsEveryFamilyKeepsExactlyOneGapBetweenWindowsAndToTheEdges) {
    const Frame visible = GetParam().visible;
    for (const double gaps : {1.0, 7.0, 8.0, 12.0, 33.0}) {
        for (const auto& family : testing::tilingFamilies()) {
            EXPECT_EQ(testing::gappedTilingFault(onScreen(family, visible, gaps), visible, gaps), "")
                << family.name << " with gaps of " << gaps;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OddScreens, Tiling, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Snapped, RoundsEdgesNotSizes) {
    // 455.33 wide from 455.33: rounding origin and size would give 455 + 455 = 910, one short of the next.
    EXPECT_EQ(WholePixels::snapped({455.333, 0, 455.333, 10.5}), (Frame{455, 0, 456, 11}));
    EXPECT_EQ(WholePixels::snapped({-10.6, -0.4, 20.2, 0.8}), (Frame{-11, 0, 21, 0}));
}

TEST(Snapped, FramesFarBeyondAnyScreenStayFinite) {
    const double huge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Frame f : {Frame{huge, -huge, huge, huge}, Frame{nan, nan, nan, nan}, Frame{-inf, 0, inf, 1}}) {
        const Frame s = WholePixels::snapped(f);
        for (double v : {s.x, s.y, s.width, s.height}) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_LE(std::abs(v), 1 << 25);
        }
    }
}

TEST(AtLeastOnePixelInside, AnEmptySizeKeepsOnePixelOnTheVisibleFrame) {
    const Frame visible{100, 50, 800, 600};
    struct Case {
        Frame frame;
        Frame expected;
    };
    const Case cases[] = {
        {{900, 100, 0, 200}, {899, 100, 1, 200}},   // zero width at the right edge
        {{300, 650, 200, 0}, {300, 649, 200, 1}},   // zero height at the bottom edge
        {{-5000, -5000, 0, 0}, {100, 50, 1, 1}},    // nothing, far off
        {{300, 200, 0.5, 40}, {300, 200, 1, 40}},   // under a pixel
        {{120, 60, 200, 100}, {120, 60, 200, 100}}, // a real frame is left alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholePixels::atLeastOnePixelInside(c.frame, visible), c.expected);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Frame f = WholePixels::atLeastOnePixelInside({0, 0, nan, nan}, visible);
    EXPECT_EQ(f.width, 1);
    EXPECT_EQ(f.height, 1);
}

}  // namespace
}  // namespace qorl
