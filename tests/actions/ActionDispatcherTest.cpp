// The dispatch against an in-memory desktop: coordinates, screen choice, memories, silent failures.
#include "actions/ActionDispatcher.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "platform/fake/FakeWindowSystem.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

namespace {

// Frames below are desktop coordinates (y down), as the platform reports them.
Screen screen(Frame frame) { return {frame, frame}; }
Screen screen(Frame frame, Frame visible) { return {frame, visible}; }

ShortcutBinding bind(Action action) { return {"ctrl+cmd+x", std::move(action)}; }

using C = Action::Corner;
const Action kQuarters = Action::cycle({Action::quarter(C::topLeft), Action::quarter(C::topRight),
                                        Action::quarter(C::bottomRight), Action::quarter(C::bottomLeft)});

class DispatchTest : public ::testing::Test {
protected:
    void press(const Action& action) { dispatcher.handle(bind(action)); }
    Frame windowFrame(WindowRef w) { return desktop.windowList.at(w.id).frame; }

    FakeWindowSystem desktop;
    ActionDispatcher dispatcher{desktop};
};

// ---- coordinates ----

TEST_F(DispatchTest, TargetIsConvertedToDesktopCoordinatesWithTheFirstScreensHeight) {
    // A 25-point panel on top: the visible frame is (0, 0, 1920, 1055) in screen coordinates.
    desktop.screenList = {screen({0, 0, 1920, 1080}, {0, 25, 1920, 1055})};
    const WindowRef w = desktop.addFocusedWindow({100, 50, 800, 600});

    press(Action::half(Action::Side::left));
    EXPECT_EQ(desktop.moves.back().frame, (Frame{0, 25, 960, 1055}));

    press(Action::restore());
    EXPECT_EQ(windowFrame(w), (Frame{100, 50, 800, 600}));
}

TEST_F(DispatchTest, TopHalfIsTheUpperHalfOnTheDesktop) {
    desktop.screenList = {screen({0, 0, 1000, 800})};
    desktop.addFocusedWindow({10, 10, 100, 100});
    press(Action::half(Action::Side::top));
    EXPECT_EQ(desktop.moves.back().frame, (Frame{0, 0, 1000, 400}));
}

// ---- which screen: placements and other frame-based actions ----

struct ScreenChoiceCase {
    std::string name;
    friend void PrintTo(const ScreenChoiceCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Screen> screens;
    Frame window;
    Frame expected;  // fullscreen: the chosen screen's visible frame
};

class ScreenChoiceTest : public DispatchTest, public ::testing::WithParamInterface<ScreenChoiceCase> {};

TEST_P(ScreenChoiceTest, FullscreenFillsTheScreenHoldingTheWindowsCentre) {
    desktop.screenList = GetParam().screens;
    desktop.addFocusedWindow(GetParam().window);
    press(Action::fullscreen());
    ASSERT_EQ(desktop.moves.size(), 1u);
    EXPECT_EQ(desktop.moves.back().frame, GetParam().expected);
}

const Frame kLeft{0, 0, 1000, 800};
const Frame kRight{1000, 0, 1000, 800};
const Frame kTop{0, 0, 1000, 800};
const Frame kBelow{0, 800, 1000, 800};

INSTANTIATE_TEST_SUITE_P(
    Dispatch, ScreenChoiceTest,
    ::testing::Values(
        ScreenChoiceCase{"CentreOnTheVerticalBoundaryBelongsToTheRightScreen",
                         {screen(kLeft), screen(kRight)}, {900, 100, 200, 100}, kRight},
        ScreenChoiceCase{"CentreJustLeftOfTheBoundaryBelongsToTheLeftScreen",
                         {screen(kLeft), screen(kRight)}, {899, 100, 200, 100}, kLeft},
        ScreenChoiceCase{"LeftScreenListedSecondIsStillFoundByTheCentre",
                         {screen(kRight), screen(kLeft)}, {100, 100, 200, 100}, kLeft},
        ScreenChoiceCase{"CentreOnNoScreenGoesToTheFirstScreenNotTheLeftmost",
                         {screen(kRight), screen(kLeft)}, {-900, 100, 200, 100}, kRight},
        ScreenChoiceCase{"CentreOnTheBoundaryOfStackedScreensBelongsToTheUpperOne",
                         {screen(kTop), screen(kBelow)}, {0, 750, 100, 100}, kTop},
        ScreenChoiceCase{"FullFrameDecidesNotTheVisibleFrame",
                         {screen(kLeft, {0, 30, 1000, 770}), screen(kRight)}, {100, 0, 100, 20},
                         Frame{0, 30, 1000, 770}}),
    [](const auto& info) { return info.param.name; });

// ---- next and previous screen ----

struct NeighbourCase {
    std::string name;
    friend void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Screen> screens;
    Frame window;
    Action action;
    Frame expected;
};

class NeighbourScreenTest : public DispatchTest, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(NeighbourScreenTest, MovesInProportionToTheNeighbourInLeftToRightOrder) {
    desktop.screenList = GetParam().screens;
    desktop.addFocusedWindow(GetParam().window);
    press(GetParam().action);
    ASSERT_EQ(desktop.moves.size(), 1u);
    const Frame& moved = desktop.moves.back().frame;
    const Frame& expected = GetParam().expected;
    EXPECT_NEAR(moved.x, expected.x, 1e-9);
    EXPECT_NEAR(moved.y, expected.y, 1e-9);
    EXPECT_NEAR(moved.width, expected.width, 1e-9);
    EXPECT_NEAR(moved.height, expected.height, 1e-9);
}

// A 1440 x 900 laptop with a 25-point panel, and a 1920 x 1080 monitor to its right.
const Screen kLaptop = screen({0, 0, 1440, 900}, {0, 25, 1440, 875});
const Screen kMonitor = screen({1440, 0, 1920, 1080}, {1440, 25, 1920, 1055});

INSTANTIATE_TEST_SUITE_P(
    Dispatch, NeighbourScreenTest,
    ::testing::Values(
        NeighbourCase{"NextFromTheLeftScreenListedSecondGoesRight", {screen(kRight), screen(kLeft)},
                      {100, 100, 200, 100}, Action::nextScreen(), {1100, 100, 200, 100}},
        NeighbourCase{"NextFromTheRightmostWrapsToTheLeftmost", {screen(kRight), screen(kLeft)},
                      {1100, 100, 200, 100}, Action::nextScreen(), {100, 100, 200, 100}},
        NeighbourCase{"PreviousFromTheLeftmostWrapsToTheRightmost", {screen(kRight), screen(kLeft)},
                      {100, 100, 200, 100}, Action::previousScreen(), {1100, 100, 200, 100}},
        NeighbourCase{"SingleScreenSetsTheSamePlaceAgain", {screen(kLeft)}, {100, 100, 200, 100},
                      Action::nextScreen(), {100, 100, 200, 100}},
        NeighbourCase{"RightHalfLandsOnTheRightHalfOfABiggerScreen", {kLaptop, kMonitor}, {720, 25, 720, 875},
                      Action::nextScreen(), {2400, 25, 960, 1055}},
        NeighbourCase{"CentreOutsideEveryVisibleFrameCountsAsTheLeftmostScreen", {kMonitor, kLaptop},
                      {100, 0, 200, 20}, Action::nextScreen(),
                      // 100/1440 across and 25/875 above the laptop's visible area, scaled to the monitor's.
                      {1440 + 100.0 / 1440 * 1920, 25 - 25.0 / 875 * 1055, 200.0 / 1440 * 1920, 20.0 / 875 * 1055}},
        NeighbourCase{"ScreensWithEqualLeftEdgesKeepTheSystemsOrder", {screen(kTop), screen(kBelow)},
                      {100, 900, 200, 100}, Action::nextScreen(), {100, 100, 200, 100}},
        NeighbourCase{"AnOverhangingWindowOverhangsInProportion", {screen(kLeft), screen({1000, 0, 500, 400})},
                      {-100, 0, 400, 800}, Action::nextScreen(), {950, 0, 200, 400}}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, GapsKeepAPlacementOffTheEdgesAndOnTheNeighbourScreen) {
    desktop.screenList = {kLaptop, kMonitor};
    desktop.addFocusedWindow({100, 100, 200, 100});
    dispatcher.handle(bind(Action::half(Action::Side::right)), {.gaps = 10});
    EXPECT_EQ(desktop.moves.back().frame, (Frame{725, 35, 705, 855}));  // 10 inside the panel and the edges
    dispatcher.handle(bind(Action::nextScreen()), {.gaps = 10});
    EXPECT_EQ(desktop.moves.back().frame, (Frame{2405, 35, 945, 1035}));
}

// ---- screens no window could use ----

struct TinyScreenCase {
    std::string name;
    friend void PrintTo(const TinyScreenCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Screen> screens;
    Frame window;
    Action action;
    PlacementSettings settings;
    std::optional<int> display;  // placed on this display rather than pressed
    Frame expected;
};

class TinyScreenTest : public DispatchTest, public ::testing::WithParamInterface<TinyScreenCase> {};

TEST_P(TinyScreenTest, AScreenUnderSixtyFourPixelsASideIsNoDisplay) {
    desktop.screenList = GetParam().screens;
    const WindowRef w = desktop.addFocusedWindow(GetParam().window);
    if (GetParam().display) {
        dispatcher.place(w, GetParam().action, GetParam().settings, GetParam().display);
    } else {
        dispatcher.handle(bind(GetParam().action), GetParam().settings);
    }
    EXPECT_EQ(windowFrame(w), GetParam().expected);
    press(Action::restore());
    EXPECT_EQ(windowFrame(w), GetParam().window);
}

// A one-pixel monitor right beside the left screen, nearer than the right screen 100 pixels away, and one of
// 63 pixels listed first (so it would be display 1 of 3).
const Screen kOnePixel = screen({1000, 400, 1, 1});
const Screen kFarRight = screen({1100, 0, 1000, 800});
const Screen kNarrow = screen({-63, 0, 63, 800});

INSTANTIATE_TEST_SUITE_P(
    Dispatch, TinyScreenTest,
    ::testing::Values(
        TinyScreenCase{"NextDisplayPassesOverIt", {screen(kLeft), kOnePixel, kFarRight}, {100, 100, 200, 100},
                       Action::nextScreen(), {}, std::nullopt, {1200, 100, 200, 100}},
        TinyScreenCase{"PreviousDisplayWrapsPastIt", {kNarrow, screen(kLeft), kFarRight}, {100, 100, 200, 100},
                       Action::previousScreen(), {}, std::nullopt, {1200, 100, 200, 100}},
        TinyScreenCase{"AHalfPressedAgainCrossesToTheRealNeighbour", {screen(kLeft), kOnePixel, kFarRight},
                       {500, 0, 500, 800}, Action::half(Action::Side::right), {.acrossDisplays = true}, std::nullopt,
                       {1100, 0, 500, 800}},
        TinyScreenCase{"APlacesDisplayCountsOnlyRealOnes", {kNarrow, screen(kLeft), kOnePixel, kFarRight},
                       {100, 100, 200, 100}, Action::half(Action::Side::left), {}, 2, {1100, 0, 500, 800}},
        TinyScreenCase{"ADesktopOfOnlyTinyScreensStillGetsItsPlacements", {screen({0, 0, 60, 40})},
                       {10, 10, 20, 20}, Action::half(Action::Side::left), {}, std::nullopt, {0, 0, 30, 40}}),
    [](const auto& info) { return info.param.name; });

// ---- a repeated press carried to the next display ----

struct CarryStep {
    Action action;
    Frame expected;
};

struct CarryRunCase {
    std::string name;
    friend void PrintTo(const CarryRunCase& c, std::ostream* os) { *os << c.name; }
    std::vector<Screen> screens;
    PlacementSettings settings;
    std::vector<CarryStep> steps;
};

class CarryRunTest : public DispatchTest, public ::testing::WithParamInterface<CarryRunCase> {};

TEST_P(CarryRunTest, EachPressLandsWhereExpectedAndRestoreUndoesTheRun) {
    desktop.screenList = GetParam().screens;
    const Frame start{100, 100, 200, 100};
    const WindowRef w = desktop.addFocusedWindow(start);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        dispatcher.handle(bind(GetParam().steps[i].action), GetParam().settings);
        EXPECT_EQ(windowFrame(w), GetParam().steps[i].expected) << "press " << i + 1;
    }
    press(Action::restore());
    EXPECT_EQ(windowFrame(w), start);
}

const Action kHalfLeft = Action::half(Action::Side::left);
const Action kHalfRight = Action::half(Action::Side::right);
const Action kHalfTop = Action::half(Action::Side::top);
const Action kHalfBottom = Action::half(Action::Side::bottom);
// The lower screen is listed first, so the flip is by its height, and the upper one lies at negative y.
const Screen kLower = screen({0, 0, 1200, 900});
const Screen kUpper = screen({100, -800, 1000, 800});

INSTANTIATE_TEST_SUITE_P(
    Dispatch, CarryRunTest,
    ::testing::Values(
        CarryRunCase{"HalvesCrossToTheRightAndStopAtTheEdge", {kLaptop, kMonitor}, {.acrossDisplays = true},
                     {{kHalfRight, {720, 25, 720, 875}},
                      {kHalfRight, {1440, 25, 960, 1055}},
                      {kHalfRight, {2400, 25, 960, 1055}},
                      {kHalfRight, {2400, 25, 960, 1055}},
                      {kHalfLeft, {1440, 25, 960, 1055}},
                      {kHalfLeft, {720, 25, 720, 875}},
                      {kHalfLeft, {0, 25, 720, 875}},
                      {kHalfLeft, {0, 25, 720, 875}}}},
        CarryRunCase{"QuartersCrossAlongTheirEdge", {kLaptop, kMonitor}, {.acrossDisplays = true},
                     {{Action::quarter(C::bottomRight), {720, 462.5, 720, 437.5}},
                      {Action::quarter(C::bottomRight), {1440, 552.5, 960, 527.5}},
                      {Action::quarter(C::bottomLeft), {720, 462.5, 720, 437.5}},
                      {Action::quarter(C::bottomLeft), {0, 462.5, 720, 437.5}},
                      {Action::quarter(C::topRight), {720, 25, 720, 437.5}},
                      {Action::quarter(C::topRight), {1440, 25, 960, 527.5}}}},
        CarryRunCase{"HalvesCrossUpAndDownAsTheDesktopShowsThem", {kLower, kUpper}, {.acrossDisplays = true},
                     {{kHalfTop, {0, 0, 1200, 450}},
                      {kHalfTop, {100, -400, 1000, 400}},
                      {kHalfTop, {100, -800, 1000, 400}},
                      {kHalfTop, {100, -800, 1000, 400}},
                      {kHalfBottom, {100, -400, 1000, 400}},
                      {kHalfBottom, {0, 0, 1200, 450}},
                      {kHalfBottom, {0, 450, 1200, 450}},
                      {kHalfBottom, {0, 450, 1200, 450}}}},
        CarryRunCase{"GapsOnBothDisplays", {kLaptop, kMonitor}, {.gaps = 10, .acrossDisplays = true},
                     {{kHalfRight, {725, 35, 705, 855}},
                      {kHalfRight, {1450, 35, 945, 1035}},
                      {kHalfLeft, {725, 35, 705, 855}}}},
        CarryRunCase{"WithoutTheSettingARepeatedPressStays", {kLaptop, kMonitor}, {},
                     {{kHalfRight, {720, 25, 720, 875}},
                      {kHalfRight, {720, 25, 720, 875}},
                      {Action::quarter(C::topRight), {720, 25, 720, 437.5}},
                      {Action::quarter(C::topRight), {720, 25, 720, 437.5}}}}),
    [](const auto& info) { return info.param.name; });

// ---- restore ----

TEST_F(DispatchTest, RestoreBeforeAnyMoveDoesNothing) {
    desktop.screenList = {screen(kLeft)};
    desktop.addFocusedWindow({10, 10, 300, 200});
    press(Action::restore());
    EXPECT_TRUE(desktop.moves.empty());
}

TEST_F(DispatchTest, RestoreReturnsToTheFrameBeforeTheRunAndWorksOnce) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200});
    press(Action::half(Action::Side::left));
    press(Action::quarter(C::topLeft));
    press(Action::restore());
    EXPECT_EQ(windowFrame(w), (Frame{10, 10, 300, 200}));
    const auto movesSoFar = desktop.moves.size();
    press(Action::restore());
    EXPECT_EQ(desktop.moves.size(), movesSoFar);
}

TEST_F(DispatchTest, AMoveByHandStartsANewRun) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200});
    press(Action::half(Action::Side::left));
    desktop.windowList.at(w.id).frame = {200, 200, 400, 300};
    press(Action::quarter(C::topLeft));
    press(Action::restore());
    EXPECT_EQ(windowFrame(w), (Frame{200, 200, 400, 300}));
}

TEST_F(DispatchTest, AMoveWithinTenPointsOfTheLastOneContinuesTheRun) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200});
    press(Action::half(Action::Side::left));
    desktop.windowList.at(w.id).frame.x += 10;
    press(Action::quarter(C::topLeft));
    press(Action::restore());
    EXPECT_EQ(windowFrame(w), (Frame{10, 10, 300, 200}));
}

// ---- cycles ----

TEST_F(DispatchTest, CycleStepsThroughTheQuartersAndWraps) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200});
    const std::vector<Frame> expected{{0, 0, 500, 400}, {500, 0, 500, 400}, {500, 400, 500, 400},
                                      {0, 400, 500, 400}, {0, 0, 500, 400}};
    for (const Frame& f : expected) {
        press(kQuarters);
        EXPECT_EQ(windowFrame(w), f);
    }
}

TEST_F(DispatchTest, CycleContinuesFromTheFrameAWideWindowReallyTook) {
    desktop.screenList = {screen(kLeft)};
    // Wider than a quarter: it never matches a quarter's frame, only the memory knows where it is.
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200}, 700, 0);
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{0, 0, 700, 400}));
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{500, 0, 700, 400}));
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{500, 400, 700, 400}));
}

TEST_F(DispatchTest, ADifferentStepListOrAMoveByHandStartsTheCycleAgain) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200}, 700, 0);
    press(kQuarters);
    press(Action::cycle({Action::quarter(C::topLeft), Action::quarter(C::topRight)}));
    EXPECT_EQ(windowFrame(w), (Frame{0, 0, 700, 400})) << "another cycle starts at its first step";

    press(kQuarters);
    desktop.windowList.at(w.id).frame = {300, 300, 700, 100};
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{0, 0, 700, 400})) << "a window moved by hand starts again";
}

TEST_F(DispatchTest, AfterRestoreTheCycleStartsAgain) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200}, 700, 0);
    press(kQuarters);
    press(kQuarters);
    press(Action::restore());
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{0, 0, 700, 400}));
}

// ---- failures ----

struct FailureCase {
    std::string name;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    void (*arrange)(FakeWindowSystem&);
    Action action;
};

class SilentFailureTest : public DispatchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SilentFailureTest, NothingMovesAndNothingIsRemembered) {
    desktop.screenList = {screen(kLeft)};
    desktop.addFocusedWindow({10, 10, 300, 200});
    GetParam().arrange(desktop);
    press(GetParam().action);
    EXPECT_TRUE(desktop.moves.empty());
    EXPECT_TRUE(dispatcher.restoreMemory().entries().empty());
    EXPECT_TRUE(dispatcher.cycleMemory().entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, SilentFailureTest,
    ::testing::Values(
        FailureCase{"NotTrusted", [](FakeWindowSystem& d) { d.trusted = false; }, Action::fullscreen()},
        FailureCase{"NoScreens", [](FakeWindowSystem& d) { d.screenList.clear(); }, Action::fullscreen()},
        FailureCase{"NoFocusedWindow", [](FakeWindowSystem& d) { d.focused.reset(); }, Action::fullscreen()},
        FailureCase{"FrameUnreadable", [](FakeWindowSystem& d) { d.windowList.begin()->second.readable = false; },
                    Action::fullscreen()},
        FailureCase{"CycleWithoutPlacements", [](FakeWindowSystem&) {},
                    Action::cycle({Action::larger(), Action::nextScreen()})},
        FailureCase{"EmptyCycle", [](FakeWindowSystem&) {}, Action::cycle({})}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, AnUnreadableReadBackRemembersTheTarget) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200}, 700, 0);
    desktop.readBackFails = true;
    press(Action::half(Action::Side::left));
    const auto& entry = dispatcher.restoreMemory().entries().at(w);
    EXPECT_EQ(entry.lastApplied, (Frame{0, 0, 500, 800}));  // screen coordinates, as asked, not as taken
}

TEST_F(DispatchTest, ADestroyedWindowsMemoriesDoNotPassToTheNextWindowWithItsId) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200});
    press(kQuarters);
    desktop.destroy(w);
    EXPECT_TRUE(dispatcher.restoreMemory().entries().empty());
    EXPECT_TRUE(dispatcher.cycleMemory().entries().empty());

    desktop.windowList[w.id] = {{0, 0, 500, 400}};  // the id given to a new window
    desktop.focused = w;
    press(Action::restore());
    EXPECT_TRUE(desktop.moves.size() == 1) << "nothing to restore for the new window";
}

// ---- a given window, as app rules and layouts place it ----

TEST_F(DispatchTest, PlaceMovesTheGivenWindowAndCountsForCyclesAndRestoreAsAPressWould) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef placed = desktop.addFocusedWindow({10, 10, 300, 200});
    const WindowRef focused = desktop.addFocusedWindow({600, 500, 100, 100});

    dispatcher.place(placed, kQuarters);
    dispatcher.place(placed, kQuarters);
    EXPECT_EQ(windowFrame(placed), (Frame{500, 0, 500, 400})) << "the second place steps the cycle on";
    EXPECT_EQ(windowFrame(focused), (Frame{600, 500, 100, 100}));
    EXPECT_EQ(desktop.focused, focused);

    desktop.focus(placed);
    press(kQuarters);
    EXPECT_EQ(windowFrame(placed), (Frame{500, 400, 500, 400})) << "a press goes on with the same cycle";
    press(Action::restore());
    EXPECT_EQ(windowFrame(placed), (Frame{10, 10, 300, 200})) << "back where the window first was";
}

struct DisplayCase {
    std::string name;
    friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }
    Frame window;
    Action action;
    std::optional<int> display;
    Frame expected;
};

class PlaceOnDisplayTest : public DispatchTest, public ::testing::WithParamInterface<DisplayCase> {};

// The right screen is listed first, so its place in the list is not its number.
TEST_P(PlaceOnDisplayTest, DisplaysCountFromTheLeftAndTheActionAppliesThere) {
    desktop.screenList = {screen(kRight), screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow(GetParam().window);
    dispatcher.place(w, GetParam().action, {}, GetParam().display);
    ASSERT_EQ(desktop.moves.size(), 1u);
    EXPECT_EQ(desktop.moves.back().frame, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, PlaceOnDisplayTest,
    ::testing::Values(
        DisplayCase{"NoDisplayKeepsTheWindowsOwn", {1100, 100, 200, 100}, Action::half(Action::Side::left),
                    std::nullopt, {1000, 0, 500, 800}},
        DisplayCase{"OneIsTheLeftmost", {1100, 100, 200, 100}, Action::half(Action::Side::left), 1, {0, 0, 500, 800}},
        DisplayCase{"TwoIsTheNextToTheRight", {100, 100, 200, 100}, Action::half(Action::Side::right), 2,
                    {1500, 0, 500, 800}},
        DisplayCase{"PastTheLastIsTheLast", {100, 100, 200, 100}, Action::fullscreen(), 7, kRight},
        DisplayCase{"BelowOneIsTheFirst", {1100, 100, 200, 100}, Action::fullscreen(), 0, kLeft},
        DisplayCase{"ACycleStartsOnTheDisplayAskedFor", {1100, 100, 200, 100}, kQuarters, 1, {0, 0, 500, 400}},
        // Carried in proportion first, then centred there.
        DisplayCase{"AMoveOfItsOwnFrameIsMadeOnTheDisplayAskedFor", {1100, 100, 200, 100}, Action::moveToCenter(), 1,
                    {400, 350, 200, 100}}),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, RestoreAfterAPlaceOnAnotherDisplayReturnsToWhereTheWindowWas) {
    desktop.screenList = {screen(kLeft), screen(kRight)};
    const WindowRef w = desktop.addFocusedWindow({100, 100, 200, 100});
    dispatcher.place(w, Action::half(Action::Side::left), {}, 2);
    EXPECT_EQ(windowFrame(w), (Frame{1000, 0, 500, 800}));
    dispatcher.place(w, Action::restore(), {}, 2);
    EXPECT_EQ(windowFrame(w), (Frame{100, 100, 200, 100}));
}

TEST_F(DispatchTest, APlaceRunAgainStaysWhereAPressWouldCarryItOn) {
    desktop.screenList = {screen(kLeft), screen(kRight)};
    const WindowRef w = desktop.addFocusedWindow({1100, 100, 200, 100});
    const PlacementSettings across{0, true};
    dispatcher.place(w, Action::half(Action::Side::left), across);
    dispatcher.place(w, Action::half(Action::Side::left), across);
    EXPECT_EQ(windowFrame(w), (Frame{1000, 0, 500, 800}));

    dispatcher.handle(bind(Action::half(Action::Side::left)), across);
    EXPECT_EQ(windowFrame(w), (Frame{500, 0, 500, 800})) << "a press does carry it to the neighbour";
}

// ---- answers that come later ----

TEST_F(DispatchTest, PressesBeforeTheAnswerGoOnFromTheFrameAskedFor) {
    desktop.screenList = {screen(kLeft)};
    desktop.answersLater = true;
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200});
    press(kQuarters);
    press(kQuarters);
    press(kQuarters);
    ASSERT_EQ(desktop.moves.size(), 3u);
    EXPECT_EQ(desktop.moves[0].frame, (Frame{0, 0, 500, 400}));
    EXPECT_EQ(desktop.moves[1].frame, (Frame{500, 0, 500, 400}));
    EXPECT_EQ(desktop.moves[2].frame, (Frame{500, 400, 500, 400})) << "one step per press, answered or not";

    ASSERT_TRUE(desktop.answerMove());
    press(Action::restore());
    EXPECT_EQ(windowFrame(w), (Frame{10, 10, 300, 200})) << "the run began where the first press found it";
}

// The desktop answers an unanswered move with the frame asked for when the next press reads the window; a
// window that took another frame (here: its minimum width) is where that move really left it.
TEST_F(DispatchTest, PressesBeforeTheAnswerOfAWindowThatTookAnotherFrameRestoreToWhereTheRunBegan) {
    desktop.screenList = {screen(kLeft)};
    desktop.answersLater = true;
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200}, 700, 0);
    press(kQuarters);
    press(kQuarters);
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{500, 400, 700, 400})) << "one step per press, the wide window too";
    press(Action::half(Action::Side::left));
    ASSERT_TRUE(desktop.answerMove());
    press(Action::restore());
    EXPECT_EQ(desktop.moves.back().frame, (Frame{10, 10, 300, 200})) << "the run began where the first press found it";
}

TEST_F(DispatchTest, AnUnansweredMoveThatWasNoCycleStepLeavesAnEarlierCycleBehind) {
    desktop.screenList = {screen(kLeft)};
    const WindowRef w = desktop.addFocusedWindow({10, 10, 300, 200}, 700, 0);
    press(kQuarters);
    desktop.answersLater = true;
    press(Action::half(Action::Side::left));
    press(kQuarters);
    EXPECT_EQ(windowFrame(w), (Frame{0, 0, 700, 400})) << "the cycle starts again at its first step";
}

TEST(DispatchLifetime, AnAnswerAfterTheDispatcherIsGoneDoesNothing) {
    FakeWindowSystem desktop;
    desktop.screenList = {screen(kLeft)};
    desktop.answersLater = true;
    desktop.addFocusedWindow({10, 10, 300, 200});
    {
        ActionDispatcher dispatcher{desktop};
        dispatcher.handle(bind(Action::half(Action::Side::left)));
    }
    EXPECT_TRUE(desktop.answerMove());
}

}  // namespace
}  // namespace qorl
