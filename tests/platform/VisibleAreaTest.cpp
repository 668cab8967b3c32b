// The area left to windows on each of several monitors, from panel struts and from published work areas.
#include "platform/x11/VisibleArea.hpp"
#include "tests/actions/FramePrinting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qorl {

namespace x11 {
namespace {

// A left monitor 1920×1080 beside a taller right one 1280×1200, both at the top: the root is 3200×1200,
// and the left monitor does not reach the root's bottom edge.
const Frame kLeft{0, 0, 1920, 1080};
const Frame kRight{1920, 0, 1280, 1200};
constexpr double kRootWidth = 3200, kRootHeight = 1200;

// A panel along one root edge, as the 12 values of _NET_WM_STRUT_PARTIAL.
Strut top(double height, double startX, double endX) {
    return strutFromPartial({0, 0, static_cast<std::uint32_t>(height), 0, 0, 0, 0, 0, static_cast<std::uint32_t>(startX),
                             static_cast<std::uint32_t>(endX), 0, 0});
}
Strut bottom(double height, double startX, double endX) {
    return strutFromPartial({0, 0, 0, static_cast<std::uint32_t>(height), 0, 0, 0, 0, 0, 0,
                             static_cast<std::uint32_t>(startX), static_cast<std::uint32_t>(endX)});
}
Strut left(double width, double startY, double endY) {
    return strutFromPartial({static_cast<std::uint32_t>(width), 0, 0, 0, static_cast<std::uint32_t>(startY),
                             static_cast<std::uint32_t>(endY), 0, 0, 0, 0, 0, 0});
}
Strut right(double width, double startY, double endY) {
    return strutFromPartial({0, static_cast<std::uint32_t>(width), 0, 0, 0, 0, static_cast<std::uint32_t>(startY),
                             static_cast<std::uint32_t>(endY), 0, 0, 0, 0});
}

struct StrutCase {
    std::string name;
    std::vector<Strut> struts;
    Frame leftVisible, rightVisible;
};

class StrutsOnTwoMonitors : public ::testing::TestWithParam<StrutCase> {};

TEST_P(StrutsOnTwoMonitors, EachMonitorLosesOnlyWhatItsOwnPanelsReserve) {
    const StrutCase& c = GetParam();
    EXPECT_EQ(visibleFromStruts(kLeft, c.struts, kRootWidth, kRootHeight), c.leftVisible);
    EXPECT_EQ(visibleFromStruts(kRight, c.struts, kRootWidth, kRootHeight), c.rightVisible);
}

INSTANTIATE_TEST_SUITE_P(
    VisibleArea, StrutsOnTwoMonitors,
    ::testing::Values(
        StrutCase{"none", {}, kLeft, kRight},
        StrutCase{"topPanelOnTheLeftMonitor", {top(30, 0, 1919)}, {0, 30, 1920, 1050}, kRight},
        StrutCase{"topPanelAcrossBoth", {top(30, 0, 3199)}, {0, 30, 1920, 1050}, {1920, 30, 1280, 1170}},
        // The left monitor's bottom is 120 above the root's: its panel reserves 120 + 40 from the root's edge.
        StrutCase{"bottomPanelOnTheShorterMonitor", {bottom(160, 0, 1919)}, {0, 0, 1920, 1040}, kRight},
        StrutCase{"bottomPanelOnTheTallerMonitor", {bottom(40, 1920, 3199)}, kLeft, {1920, 0, 1280, 1160}},
        StrutCase{"rightDockOnlyOnTheRightMonitor", {right(64, 0, 1199)}, kLeft, {1920, 0, 1216, 1200}},
        StrutCase{"leftDockOnlyOnTheLeftMonitor", {left(64, 0, 1079)}, {64, 0, 1856, 1080}, kRight},
        // Below the left monitor the right one is the root's leftmost: its left dock counts from x = 0.
        StrutCase{"leftDockOnTheRightMonitorBelowTheLeftOne", {left(1984, 1080, 1199)}, kLeft, {1984, 0, 1216, 1200}},
        StrutCase{"panelsOnEverySide",
                  {top(30, 0, 3199), bottom(160, 0, 1919), bottom(40, 1920, 3199), left(64, 0, 1079), right(64, 0, 1199)},
                  {64, 30, 1856, 1010},
                  {1920, 30, 1216, 1130}},
        // Two panels on the same edge: the deeper one wins.
        StrutCase{"twoPanelsOnOneEdge", {top(30, 0, 1919), top(50, 0, 1919)}, {0, 50, 1920, 1030}, kRight}),
    [](const auto& info) { return info.param.name; });

TEST(VisibleArea, AFullEdgeStrutReservesTheWholeRootEdge) {
    const Strut s = strutFromFull({0, 0, 0, 40}, kRootWidth, kRootHeight);
    // Along the whole bottom edge the reservation reaches up into the shorter left monitor as well.
    EXPECT_EQ(visibleFromStruts(kRight, {s}, kRootWidth, kRootHeight), (Frame{1920, 0, 1280, 1160}));
    EXPECT_EQ(visibleFromStruts(kLeft, {s}, kRootWidth, kRootHeight), kLeft)
        << "the band 1160-1200 lies below the left monitor";
}

TEST(VisibleArea, AStrutDeeperThanTheMonitorLeavesNothingRatherThanANegativeSize) {
    const Frame v = visibleFromStruts(kLeft, {top(1100, 0, 1919)}, kRootWidth, kRootHeight);
    EXPECT_EQ(v.height, 0);
    EXPECT_GE(v.width, 0);
}

struct WorkAreaCase {
    std::string name;
    std::vector<Frame> workAreas;
    Frame leftVisible, rightVisible;
};

class WorkAreasOnTwoMonitors : public ::testing::TestWithParam<WorkAreaCase> {};

TEST_P(WorkAreasOnTwoMonitors, EachMonitorIsCutToTheAreaThatCoversItMost) {
    const WorkAreaCase& c = GetParam();
    EXPECT_EQ(visibleFromWorkAreas(kLeft, c.workAreas), c.leftVisible);
    EXPECT_EQ(visibleFromWorkAreas(kRight, c.workAreas), c.rightVisible);
}

INSTANTIATE_TEST_SUITE_P(
    VisibleArea, WorkAreasOnTwoMonitors,
    ::testing::Values(
        WorkAreaCase{"none", {}, kLeft, kRight},
        // One area over the whole desktop, as _NET_WORKAREA gives it: each monitor takes its own part.
        WorkAreaCase{"oneAreaOverBoth", {{0, 30, 3200, 1170}}, {0, 30, 1920, 1050}, {1920, 30, 1280, 1170}},
        // One area per monitor: a sliver of the neighbour's area does not win over the monitor's own.
        WorkAreaCase{"onePerMonitor",
                     {{0, 30, 1925, 1050}, {1920, 0, 1280, 1160}},
                     {0, 30, 1920, 1050},
                     {1920, 0, 1280, 1160}},
        WorkAreaCase{"noAreaOnTheRightMonitor", {{0, 30, 1920, 1050}}, {0, 30, 1920, 1050}, kRight}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace x11
}  // namespace qorl
