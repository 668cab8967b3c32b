// Wayfire's windows and screens against a real headless Wayfire 0.10 with two outputs of different sizes and
// real Wayland windows (foot, the Qt test window): every family of placements through the dispatcher lands
// exactly, read back; full screen left first; the next and previous display across the outputs; a view tiled
// by simple-tile taken out of tiling; a maximized view with the title bar Wayfire draws; the window list in focus
// order, a new view reported once, a dialog not placeable, a closed view gone.
#include "platform/wayfire/WayfireWindowSystem.hpp"

#include "actions/ActionDispatcher.hpp"
#include "platform/PollRunLoop.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/actions/TilingFamilies.hpp"
#include "tests/platform/DesktopPlacements.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/wayfire/HeadlessWayfire.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPlugins = "ipc ipc-rules command wm-actions simple-tile";
// HEADLESS-1's height: the dispatcher measures y upward from the bottom of the first screen.
constexpr double kFirstScreenHeight = 800;
const Frame kFirst{0, 0, 1280, 800};
const Frame kSecond{1280, 0, 1024, 768};

Frame placed(const Action& action, const Frame& current, const Frame& visible) {
    return testing::placedOnDesktop(action, current, visible, kFirstScreenHeight);
}

class WayfireWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override { QORL_ASSERT_STEP(startWith("none")); }

    // Wayfire with simple-tile tiling `tiled` views ("none", "all") and the plugins added, and one foot window
    // (started with `footOptions`) focused.
    void startWith(const std::string& tiled, const std::string& morePlugins = "",
                   const std::vector<std::string>& footOptions = {}) {
        std::string whyNot;
        wayfire = testing::HeadlessWayfire::start(std::string(kPlugins) + " " + morePlugins,
                                                  "[simple-tile]\ntile_by_default = " + tiled + "\n" +
                                                      testing::kTwoOutputs,
                                                  2, whyNot);
        if (!wayfire) GTEST_SKIP() << whyNot;
        auto connected = WayfireIpcClient::connect(wayfire->socketPath().string(), loop);
        ASSERT_TRUE(connected) << connected.error();
        client = std::move(connected).value();
        windows = std::make_unique<WayfireWindowSystem>(*client, loop,
                                                        [this](const std::string& line) { logged.push_back(line); });
        appeared = windows->onWindowAppeared([this](const WindowInfo& info) { appearedWindows.push_back(info); });
        std::vector<std::string> foot = testing::footWindow();
        foot.insert(foot.begin() + 1, footOptions.begin(), footOptions.end());
        if (!wayfire->startClient(foot, whyNot)) GTEST_SKIP() << whyNot << " (Debian package foot)";
        if (!eventually([&] { return windows->focusedWindow().has_value(); }, 10s)) {
            GTEST_SKIP() << "foot opened no window in the headless Wayfire";
        }
        window = *windows->focusedWindow();
        // The first window came after the window system: it was new to it.
        ASSERT_TRUE(eventually([&] { return !appearedWindows.empty(); }, 5s));
        ASSERT_EQ(appearedWindows.size(), 1u);
        EXPECT_EQ(appearedWindows[0].window, window);
        appearedWindows.clear();
    }

    void TearDown() override {
        dispatcher.reset();
        appeared.reset();
        windows.reset();
        client.reset();
        wayfire.reset();
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    nlohmann::json viewInfo() {
        const auto reply = client->call("window-rules/view-info", {{"id", window.id}});
        return reply && reply->contains("info") ? (*reply)["info"] : nlohmann::json{};
    }

    void press(const Action& action) {
        if (!dispatcher) dispatcher = std::make_unique<ActionDispatcher>(*windows);
        dispatcher->handle({"ctrl+cmd+x", action});
        ASSERT_TRUE(eventually([&] { return !windows->moveUnanswered(); }, 5s));
    }

    // Puts the window on a frame and waits until Wayfire reports it there.
    void placeAt(const Frame& frame) {
        windows->setFrame(window, frame, {});
        ASSERT_TRUE(eventually([&] { return !windows->moveUnanswered(); }, 5s));
        ASSERT_TRUE(eventually([&] { return windows->frame(window) == frame; }, 2s)) << *windows->frame(window);
    }

    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessWayfire> wayfire;
    std::unique_ptr<WayfireIpcClient> client;
    std::unique_ptr<WayfireWindowSystem> windows;
    std::unique_ptr<ActionDispatcher> dispatcher;
    std::unique_ptr<Subscription> appeared;
    std::vector<WindowInfo> appearedWindows;
    std::vector<std::string> logged;
    WindowRef window;
};

TEST_F(WayfireWindowSystemTest, ScreensAreTheOutputsByPositionAndTheWindowIsFocused) {
    const auto screens = windows->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0], (Screen{kFirst, kFirst}));
    EXPECT_EQ(screens[1], (Screen{kSecond, kSecond}));
    EXPECT_TRUE(windows->isTrusted());
    EXPECT_TRUE(windows->frame(window));
}

class WayfireFamilyTest : public WayfireWindowSystemTest, public ::testing::WithParamInterface<testing::PlacementRun> {};

TEST_P(WayfireFamilyTest, EveryPressLandsExactlyOnTheFrameTheGeometryGives) {
    QORL_ASSERT_STEP(placeAt({100, 200, 500, 300}));
    std::vector<Frame> landed;
    for (std::size_t i = 0; i < GetParam().actions.size(); ++i) {
        const Action& action = GetParam().actions[i];
        const auto before = windows->frame(window);
        ASSERT_TRUE(before);
        press(action);
        const Frame expected = placed(action, *before, kFirst);
        // Read back once Wayfire has the client's commit: the frame the press asked for is what it shows.
        EXPECT_TRUE(eventually([&] { return windows->frame(window) == expected; }, 2s))
            << "press " << i + 1 << " (" << kindName(action.kind()) << ") from " << *before << ": "
            << *windows->frame(window) << " instead of " << expected;
        landed.push_back(*windows->frame(window));
    }
    if (GetParam().tiles) {
        EXPECT_EQ(testing::tilingFault(landed, kFirst), "");
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

INSTANTIATE_TEST_SUITE_P(Families, WayfireFamilyTest, ::testing::ValuesIn(testing::placementRuns()),
                         [](const ::testing::TestParamInfo<testing::PlacementRun>& info) { return info.param.name; });

TEST_F(WayfireWindowSystemTest, ACycleGoesOnAndRestoreReturns) {
    const Frame start{100, 200, 500, 300};
    QORL_ASSERT_STEP(placeAt(start));
    using C = Action::Corner;
    const Action quarters = Action::cycle({Action::quarter(C::topLeft), Action::quarter(C::topRight)});
    press(quarters);
    EXPECT_EQ(windows->frame(window), placed(Action::quarter(C::topLeft), {}, kFirst));
    press(quarters);
    EXPECT_EQ(windows->frame(window), placed(Action::quarter(C::topRight), {}, kFirst));
    press(Action::restore());
    EXPECT_EQ(windows->frame(window), start);
}

TEST_F(WayfireWindowSystemTest, AFullScreenViewLeavesFullScreenForThePlacement) {
    ASSERT_TRUE(client->call("wm-actions/set-fullscreen", {{"view_id", window.id}, {"state", true}}));
    ASSERT_TRUE(eventually([&] { return windows->frame(window) == kFirst; }, 5s));
    press(Action::half(Action::Side::left));
    const Frame half = placed(Action::half(Action::Side::left), {}, kFirst);
    EXPECT_TRUE(eventually([&] { return windows->frame(window) == half; }, 2s)) << *windows->frame(window);
    EXPECT_EQ(viewInfo().value("fullscreen", true), false);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(WayfireWindowSystemTest, NextAndPreviousDisplayCarryTheWindowAcrossOutputsAndKeepItFocused) {
    const Frame start{100, 200, 500, 300};
    QORL_ASSERT_STEP(placeAt(start));
    const Frame there = testing::carriedOnDesktop(start, kFirst, kSecond, kFirstScreenHeight);
    press(Action::nextScreen());
    EXPECT_TRUE(eventually([&] { return windows->frame(window) == there; }, 2s)) << *windows->frame(window);
    EXPECT_EQ(viewInfo().value("output-name", ""), "HEADLESS-2");
    // Wayfire leaves no view focused after a move onto another output, until it is focused again.
    EXPECT_EQ(windows->focusedWindow(), window);
    press(Action::previousScreen());
    const Frame back = testing::carriedOnDesktop(there, kSecond, kFirst, kFirstScreenHeight);
    EXPECT_TRUE(eventually([&] { return windows->frame(window) == back; }, 2s)) << *windows->frame(window);
    EXPECT_EQ(viewInfo().value("output-name", ""), "HEADLESS-1");
    EXPECT_EQ(windows->focusedWindow(), window);
}

TEST_F(WayfireWindowSystemTest, ListsWindowsInFocusOrderAndReportsANewOneOnce) {
    std::string whyNot;
    ASSERT_TRUE(wayfire->startClient(testing::footWindow("second.app"), whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] { return !appearedWindows.empty(); }, 10s));
    EXPECT_EQ(appearedWindows[0].appId, "second.app");
    EXPECT_TRUE(appearedWindows[0].placeable);
    ASSERT_TRUE(eventually([&] { return windows->focusedWindow() == appearedWindows[0].window; }, 5s));
    const auto list = windows->windows();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], appearedWindows[0]);
    EXPECT_EQ(list[1].window, window);
    EXPECT_EQ(list[1].appId, "foot");
    // Moving, focusing and a title change are no new window.
    ASSERT_TRUE(client->call("window-rules/focus-view", {{"id", window.id}}));
    QORL_ASSERT_STEP(placeAt({10, 10, 400, 300}));
    eventually([] { return false; }, 300ms);
    EXPECT_EQ(appearedWindows.size(), 1u);
    EXPECT_EQ(windows->windows()[0].window, window);
}

#ifdef QORL_TEST_WINDOW
TEST_F(WayfireWindowSystemTest, ADialogAndAFixedSizeWindowAreNotPlaceable) {
    std::string whyNot;
    ASSERT_TRUE(wayfire->startClient({QORL_TEST_WINDOW, "--app-id", "org.quoril.Dialogs", "--dialog", "Parent"}, whyNot,
                                     {"QT_QPA_PLATFORM=wayland"}))
        << whyNot;
    ASSERT_TRUE(wayfire->startClient({QORL_TEST_WINDOW, "--app-id", "org.quoril.Fixed", "--fixed-size", "Fixed"},
                                     whyNot, {"QT_QPA_PLATFORM=wayland"}))
        << whyNot;
    const auto titled = [&](const std::string& title) -> const WindowInfo* {
        for (const WindowInfo& info : appearedWindows) {
            if (info.title == title) return &info;
        }
        return nullptr;
    };
    ASSERT_TRUE(eventually([&] { return titled("Parent") && titled("Parent dialog") && titled("Fixed"); }, 20s));
    EXPECT_TRUE(titled("Parent")->placeable);
    EXPECT_FALSE(titled("Parent dialog")->placeable);
    EXPECT_FALSE(titled("Fixed")->placeable);
    EXPECT_EQ(titled("Parent")->appId, "org.quoril.Dialogs");
}
#endif

TEST_F(WayfireWindowSystemTest, AClosedWindowIsReportedGone) {
    std::vector<WindowRef> gone;
    const auto watch = windows->onWindowGone([&](WindowRef w) { gone.push_back(w); });
    wayfire->endClients();
    ASSERT_TRUE(eventually([&] { return !gone.empty(); }, 5s));
    EXPECT_EQ(gone, std::vector<WindowRef>{window});
    EXPECT_FALSE(windows->focusedWindow().has_value());
    EXPECT_TRUE(windows->windows().empty());
}

// simple-tile tiles every new view.
class TiledWayfireTest : public WayfireWindowSystemTest {
protected:
    void SetUp() override { QORL_ASSERT_STEP(startWith("all")); }

    bool inLayout() {
        const auto view = viewInfo();
        const auto layout = client->call(
            "simple-tile/get-layout", {{"wset-index", view.value("wset-index", 0)}, {"workspace", {{"x", 0}, {"y", 0}}}});
        return layout && layout->dump().find("\"view-id\":" + std::to_string(window.id)) != std::string::npos;
    }
};

TEST_F(TiledWayfireTest, ATiledViewLeavesTheLayoutAndLandsExactly) {
    ASSERT_TRUE(eventually([&] { return inLayout(); }, 5s)) << viewInfo().dump();
    ASSERT_EQ(viewInfo().value("tiled-edges", 0), 15);
    const Frame quarter = placed(Action::quarter(Action::Corner::bottomRight), {}, kFirst);
    press(Action::quarter(Action::Corner::bottomRight));
    EXPECT_TRUE(eventually([&] { return windows->frame(window) == quarter; }, 2s)) << *windows->frame(window);
    EXPECT_FALSE(inLayout());
    // Another view opening is tiled without this one, which stays where it was put.
    std::string whyNot;
    ASSERT_TRUE(wayfire->startClient(testing::footWindow("second.app"), whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] { return !appearedWindows.empty(); }, 10s));
    eventually([] { return false; }, 500ms);
    EXPECT_EQ(windows->frame(window), quarter);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// Wayfire draws the title bars, and foot starts maximized.
class DecoratedWayfireTest : public WayfireWindowSystemTest {
protected:
    void SetUp() override { QORL_ASSERT_STEP(startWith("none", "decoration", {"--maximized"})); }
};

TEST_F(DecoratedWayfireTest, AMaximizedWindowTakesTheFrameWithWayfiresTitleBarInside) {
    ASSERT_TRUE(eventually([&] { return viewInfo().value("tiled-edges", 0) == 15; }, 5s)) << viewInfo().dump();
    EXPECT_EQ(windows->frame(window), kFirst);
    const Frame half = placed(Action::half(Action::Side::right), {}, kFirst);
    press(Action::half(Action::Side::right));
    EXPECT_TRUE(eventually([&] { return windows->frame(window) == half; }, 2s)) << *windows->frame(window);
    // The client's own surface lies inside, below the title bar Wayfire draws.
    const nlohmann::json surface = viewInfo()["base-geometry"];
    EXPECT_GT(surface.value("y", 0), half.y) << viewInfo().dump();
    EXPECT_LT(surface.value("height", 0), half.height) << viewInfo().dump();
    EXPECT_TRUE(logged.empty()) << logged.front();
}

}  // namespace
}  // namespace qorl::wayfire
