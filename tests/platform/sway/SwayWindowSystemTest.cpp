// sway's windows and screens against a real headless sway and a real Wayland window (foot): every family of
// placements through the dispatcher lands exactly on the workspace rect, cycles continue, restore returns,
// a full-screen window leaves full screen, a window held to a minimum size is answered with what it took,
// the next and previous screen carry it across outputs, screens come in position order and follow output
// changes, a closed window is reported.
#include "platform/sway/SwayWindowSystem.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"

#include "actions/ActionDispatcher.hpp"
#include "actions/ActionResolver.hpp"
#include "actions/CoordinateConverter.hpp"
#include "actions/WholePixels.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "tests/actions/TilingFamilies.hpp"
#include "tests/platform/DesktopPlacements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

namespace sway {
namespace {

using namespace std::chrono_literals;

// A title bar and borders, so that the outer frame differs from the window's own rect; a bar, so that
// the workspace differs from the output.
constexpr const char* kConfig =
    "output HEADLESS-1 resolution 1280x800 position 0 0\n"
    "default_border normal 3\n"
    "default_floating_border normal 3\n"
    "bar {\n  position top\n}\n";

// HEADLESS-1's height: the dispatcher measures y upward from the bottom of the first screen.
constexpr double kFirstScreenHeight = 800;

Frame placed(const Action& action, const Frame& current, const Frame& visible) {
    return testing::placedOnDesktop(action, current, visible, kFirstScreenHeight);
}

Frame carried(const Frame& window, const Frame& from, const Frame& to) {
    return testing::carriedOnDesktop(window, from, to, kFirstScreenHeight);
}

class SwayWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        sway = testing::HeadlessSway::start(config(), whyNot);
        if (!sway) GTEST_SKIP() << whyNot;
        auto connected = I3IpcClient::connect(sway->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        client = std::move(connected).value();
        // The bar takes its room once it has started; the screens are read after that.
        eventually([&] { return workspaceRect().y > 0; }, 5s);
        // A command of its own: the user's login shell (nobody's refuses logins) would close the window at once.
        if (!sway->startClient(testing::footWindowCommand(), whyNot)) GTEST_SKIP() << whyNot << " (Debian package foot)";
        windows = std::make_unique<SwayWindowSystem>(*client, loop, [this](const std::string& line) {
            logged.push_back(line);
        });
        if (!eventually([&] { return windows->focusedWindow().has_value(); }, 10s)) {
            GTEST_SKIP() << "foot opened no window in the headless sway";
        }
        window = *windows->focusedWindow();
    }

    // The config sway starts with.
    virtual std::string config() const { return kConfig; }

    void TearDown() override {
        // Everything that talks to sway goes before it.
        dispatcher.reset();
        windows.reset();
        client.reset();
        sway.reset();
    }

    // Runs the loop until `done`, looking again at least every 20 ms: sway may change without a word.
    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    Frame workspaceRect(const std::string& output = "HEADLESS-1") {
        const auto workspaces = client->request(I3MessageType::getWorkspaces, "");
        if (!workspaces || !workspaces->is_array()) return {};
        for (const auto& workspace : *workspaces) {
            if (workspace.value("visible", false) && workspace.value("output", "") == output) {
                const auto& r = workspace["rect"];
                return {r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(),
                        r["height"].get<double>()};
            }
        }
        return {};
    }

    void run(const std::string& command) {
        const auto outcomes = client->runCommand("[con_id=" + std::to_string(window.id) + "] " + command);
        ASSERT_TRUE(outcomes) << outcomes.error();
        for (const auto& outcome : *outcomes) ASSERT_TRUE(outcome.success) << command << ": " << outcome.error;
    }

    // Puts the tiled window on a floating frame and waits past the time it may take to settle there.
    void floatAt(const Frame& frame) {
        windows->setFrame(window, frame, {});
        ASSERT_TRUE(eventually([&] { return !windows->moveUnanswered(); }, 5s));
        eventually([] { return false; }, 500ms);
        ASSERT_EQ(windows->frame(window), frame);
    }

    // The window's node in sway's tree, and the name of the output that holds it; empty when not found.
    nlohmann::json windowNode() {
        const auto tree = client->request(I3MessageType::getTree, "");
        const nlohmann::json* node = tree ? findNode(*tree, window.id) : nullptr;
        return node ? *node : nlohmann::json{};
    }
    std::string outputOfWindow() {
        const auto tree = client->request(I3MessageType::getTree, "");
        if (!tree) return {};
        for (const auto& output : tree->value("nodes", nlohmann::json::array())) {
            if (findNode(output, window.id)) return output.value("name", "");
        }
        return {};
    }

    void press(const Action& action) {
        if (!dispatcher) dispatcher = std::make_unique<ActionDispatcher>(*windows);
        dispatcher->handle({"ctrl+cmd+x", action});
        ASSERT_TRUE(eventually([&] { return !windows->moveUnanswered(); }, 5s));
    }

    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessSway> sway;
    std::unique_ptr<I3IpcClient> client;
    std::unique_ptr<SwayWindowSystem> windows;
    std::unique_ptr<ActionDispatcher> dispatcher;
    std::vector<std::string> logged;
    WindowRef window;
};

TEST_F(SwayWindowSystemTest, ATiledWindowsFrameIsItsWholeWorkspaceWithTitleBar) {
    const auto screens = windows->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Frame{0, 0, 1280, 800}));
    EXPECT_EQ(screens[0].visibleFrame, workspaceRect());
    EXPECT_EQ(windows->frame(window), workspaceRect());
    EXPECT_TRUE(windows->isTrusted());
}

struct StartCase {
    std::string name;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
    std::string command;  // puts the window in its starting state; empty: tiled
};

class PlacementFromStateTest : public SwayWindowSystemTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PlacementFromStateTest, HalvesLandExactlyOnTheWorkspace) {
    if (!GetParam().command.empty()) {
        run(GetParam().command);
        // Long after a key press would come: the window has taken its starting state.
        eventually([] { return false; }, 500ms);
    }
    const Frame ws = workspaceRect();
    press(Action::half(Action::Side::left));
    EXPECT_EQ(windows->frame(window), WholePixels::snapped({ws.x, ws.y, ws.width / 2, ws.height}));
    press(Action::half(Action::Side::right));
    EXPECT_EQ(windows->frame(window), WholePixels::snapped({ws.x + ws.width / 2, ws.y, ws.width / 2, ws.height}));
    EXPECT_TRUE(logged.empty()) << logged.front();
}

INSTANTIATE_TEST_SUITE_P(
    States, PlacementFromStateTest,
    ::testing::Values(StartCase{"tiled", ""},
                      StartCase{"floating", "floating enable, resize set width 500 px height 300 px, "
                                            "move absolute position 100 px 200 px"},
                      StartCase{"fullscreen", "fullscreen enable"},
                      StartCase{"floatingWithoutTitle", "floating enable, border pixel 5"},
                      StartCase{"tiledWithoutBorders", "border none"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(SwayWindowSystemTest, QuartersCycleOnAndRestoreReturns) {
    const Frame start{100, 200, 500, 300};
    floatAt(start);
    const Frame ws = workspaceRect();
    const double w = ws.width / 2, h = ws.height / 2;
    using C = Action::Corner;
    const Action quarters = Action::cycle({Action::quarter(C::topLeft), Action::quarter(C::topRight),
                                           Action::quarter(C::bottomRight), Action::quarter(C::bottomLeft)});
    const std::vector<Frame> expected{{ws.x, ws.y, w, h},     {ws.x + w, ws.y, w, h}, {ws.x + w, ws.y + h, w, h},
                                      {ws.x, ws.y + h, w, h}, {ws.x, ws.y, w, h}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        press(quarters);
        // The workspace may have an odd height: edges on whole pixels, shared by neighbouring quarters.
        EXPECT_EQ(windows->frame(window), WholePixels::snapped(expected[i])) << "press " << i + 1;
    }
    press(Action::restore());
    EXPECT_EQ(windows->frame(window), start);
}

TEST_F(SwayWindowSystemTest, AFrameReadBeforeTheAnswerEndsTheWaitAndTheWindowStillLands) {
    // A tiled window's move waits for it to settle, so the read comes before the answer.
    std::vector<std::optional<Frame>> answers;
    windows->setFrame(window, {10.4, 30.6, 400, 300}, [&](std::optional<Frame> taken) { answers.push_back(taken); });
    ASSERT_TRUE(windows->moveUnanswered());
    const auto now = windows->frame(window);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Frame{10, 31, 400, 300}));
    EXPECT_FALSE(windows->moveUnanswered());
    // Whatever the window commits meanwhile, it ends on the frame asked.
    eventually([] { return false; }, 500ms);
    EXPECT_EQ(windows->frame(window), (Frame{10, 31, 400, 300})) << "read at once: " << *now;
}

TEST_F(SwayWindowSystemTest, ScreensComeInPositionOrderAndFollowOutputChanges) {
    ASSERT_EQ(windows->screens().size(), 1u);
    const auto created = client->runCommand("create_output");
    ASSERT_TRUE(created && !created->empty() && (*created)[0].success);
    const auto placed = client->runCommand(
        "output HEADLESS-2 resolution 1024x768 position 0 0, output HEADLESS-1 position 1024 0");
    ASSERT_TRUE(placed) << placed.error();
    ASSERT_TRUE(eventually([&] { return windows->screens().size() == 2; }, 5s));
    ASSERT_TRUE(eventually([&] { return windows->screens()[1].frame.x == 1024; }, 5s));
    const auto screens = windows->screens();
    EXPECT_EQ(screens[0].frame, (Frame{0, 0, 1024, 768}));
    EXPECT_EQ(screens[1].frame, (Frame{1024, 0, 1280, 800}));
}

TEST_F(SwayWindowSystemTest, AClosedWindowIsReportedGone) {
    std::vector<WindowRef> gone;
    const auto watch = windows->onWindowGone([&](WindowRef w) { gone.push_back(w); });
    sway->endClients();
    ASSERT_TRUE(eventually([&] { return !gone.empty(); }, 5s));
    EXPECT_EQ(gone, std::vector<WindowRef>{window});
    EXPECT_FALSE(windows->focusedWindow().has_value());
}

class FamilyTest : public SwayWindowSystemTest, public ::testing::WithParamInterface<testing::PlacementRun> {};

TEST_P(FamilyTest, EveryPressLandsExactlyOnTheFrameTheGeometryGives) {
    // Floating and away from every edge, so that the moves relative to the window have somewhere to go.
    floatAt({100, 200, 500, 300});
    const auto screens = windows->screens();
    ASSERT_EQ(screens.size(), 1u);
    ASSERT_EQ(screens[0].visibleFrame, workspaceRect());
    std::vector<Frame> landed;
    for (std::size_t i = 0; i < GetParam().actions.size(); ++i) {
        const Action& action = GetParam().actions[i];
        const auto before = windows->frame(window);
        ASSERT_TRUE(before);
        press(action);
        const auto after = windows->frame(window);
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, placed(action, *before, screens[0].visibleFrame))
            << "press " << i + 1 << " (" << kindName(action.kind()) << ") from " << *before;
        landed.push_back(*after);
    }
    if (GetParam().tiles) {
        EXPECT_EQ(testing::tilingFault(landed, screens[0].visibleFrame), "");
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyTest, ::testing::ValuesIn(testing::placementRuns()),
                         [](const ::testing::TestParamInfo<testing::PlacementRun>& info) { return info.param.name; });

class FullScreenTest : public SwayWindowSystemTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FullScreenTest, APlacementLeavesFullScreenAndTheCycleGoesOn) {
    if (!GetParam().command.empty()) {
        run(GetParam().command);
        eventually([] { return false; }, 500ms);
    }
    run("fullscreen enable");
    ASSERT_TRUE(eventually([&] { return windowNode().value("fullscreen_mode", 0) == 1; }, 5s));
    eventually([] { return false; }, 500ms);
    // Full screen covers the bar too.
    ASSERT_EQ(windows->frame(window), (Frame{0, 0, 1280, 800})) << windowNode().dump();
    using T = Action::ThirdPosition;
    const Action thirds = Action::cycle({Action::third(T::first), Action::third(T::center), Action::third(T::last)});
    for (const Action& step : thirds.steps()) {
        press(thirds);
        EXPECT_EQ(windowNode().value("fullscreen_mode", -1), 0);
        EXPECT_EQ(windows->frame(window), placed(step, {}, workspaceRect()))
            << kindName(step.kind()) << " " << toRaw(step.thirdPosition());
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

INSTANTIATE_TEST_SUITE_P(
    States, FullScreenTest,
    ::testing::Values(StartCase{"tiled", ""},
                      StartCase{"floating", "floating enable, resize set width 500 px height 300 px, "
                                            "move absolute position 100 px 200 px"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// sway holds floating windows to a minimum size: a quarter of the workspace is asked smaller than that.
class MinimumSizeTest : public SwayWindowSystemTest {
protected:
    std::string config() const override { return std::string(kConfig) + "floating_minimum_size 700 x 500\n"; }

    Frame quarter(Action::Corner corner) { return placed(Action::quarter(corner), {}, workspaceRect()); }

    // Where the step's quarter begins, at the size sway holds the window to: the minimum counts the title
    // bar and borders too.
    Frame minimumSizedAt(Action::Corner corner) {
        const Frame asked = quarter(corner);
        return {asked.x, asked.y, 700, 500};
    }

    static constexpr Frame kStart{60, 100, 900, 600};
    static constexpr Action::Corner kCorners[] = {Action::Corner::topLeft, Action::Corner::topRight,
                                                  Action::Corner::bottomRight};
    const Action quarters = Action::cycle({Action::quarter(kCorners[0]), Action::quarter(kCorners[1]),
                                           Action::quarter(kCorners[2])});
};

TEST_F(MinimumSizeTest, AMoveBelowTheMinimumIsAnsweredWithTheFrameTaken) {
    floatAt(kStart);
    const Frame asked = quarter(Action::Corner::topLeft);
    ASSERT_LT(asked.width, 700);
    std::vector<std::optional<Frame>> answers;
    windows->setFrame(window, asked, [&](std::optional<Frame> taken) { answers.push_back(taken); });
    ASSERT_TRUE(eventually([&] { return !answers.empty(); }, 5s));
    // Long enough for anything the window would still change.
    eventually([] { return false; }, 500ms);
    const auto taken = windows->frame(window);
    EXPECT_EQ(taken, minimumSizedAt(Action::Corner::topLeft));
    EXPECT_EQ(answers, std::vector<std::optional<Frame>>{taken});
}

TEST_F(MinimumSizeTest, ACycleGoesOnAndRestoreReturnsThoughTheWindowTookMoreThanAsked) {
    floatAt(kStart);
    for (const Action::Corner corner : kCorners) {
        press(quarters);
        EXPECT_EQ(windows->frame(window), minimumSizedAt(corner)) << "quarter " << toRaw(corner);
    }
    press(Action::restore());
    EXPECT_EQ(windows->frame(window), kStart);
}

// Presses come faster than sway's answers: each one ends the previous one's wait.
TEST_F(MinimumSizeTest, PressesBeforeTheAnswersGoOnThroughTheCycleAndRestoreReturns) {
    floatAt(kStart);
    dispatcher = std::make_unique<ActionDispatcher>(*windows);
    for (std::size_t i = 0; i < std::size(kCorners); ++i) dispatcher->handle({"ctrl+cmd+x", quarters});
    ASSERT_TRUE(eventually([&] { return !windows->moveUnanswered(); }, 5s));
    EXPECT_EQ(windows->frame(window), minimumSizedAt(kCorners[2]));
    press(Action::restore());
    EXPECT_EQ(windows->frame(window), kStart);
}

TEST_F(SwayWindowSystemTest, NextAndPreviousScreenCarryTheWindowAcrossOutputsInProportion) {
    floatAt({100, 200, 500, 300});
    // A smaller output to the right, lower down, with a bar of its own.
    const auto created = client->runCommand("create_output");
    ASSERT_TRUE(created && !created->empty() && (*created)[0].success);
    const auto placedOutput = client->runCommand("output HEADLESS-2 resolution 1024x768 position 1280 160");
    ASSERT_TRUE(placedOutput) << placedOutput.error();
    ASSERT_TRUE(eventually([&] { return workspaceRect("HEADLESS-2").y > 160; }, 5s));
    const Frame workspaces[] = {workspaceRect("HEADLESS-1"), workspaceRect("HEADLESS-2")};
    const char* outputs[] = {"HEADLESS-1", "HEADLESS-2"};
    struct Step {
        Action action;
        std::size_t from, to;
    };
    for (const Step& step : {Step{Action::nextScreen(), 0, 1}, Step{Action::previousScreen(), 1, 0}}) {
        const auto before = windows->frame(window);
        ASSERT_TRUE(before);
        press(step.action);
        EXPECT_EQ(windows->frame(window), carried(*before, workspaces[step.from], workspaces[step.to]))
            << kindName(step.action.kind()) << " from " << *before;
        EXPECT_EQ(outputOfWindow(), outputs[step.to]) << kindName(step.action.kind());
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// The windows as app rules and layouts see them: the foot window of the fixture was open before.
class SwayWindowListTest : public SwayWindowSystemTest {
protected:
    void SetUp() override {
        SwayWindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The fixture's own window's report is delivered before the subscription.
        eventually([] { return false; }, 200ms);
        subscription_ = windows->onWindowAppeared([this](const WindowInfo& info) { appeared.push_back(info); });
    }

    // foot known by `appId`; its report once it has appeared.
    std::optional<WindowInfo> openFoot(const std::string& appId) {
        std::vector<std::string> command = testing::footWindowCommand();
        command.insert(command.begin() + 1, "--app-id=" + appId);
        std::string whyNot;
        EXPECT_TRUE(sway->startClient(command, whyNot)) << whyNot;
        return reportOf(appId);
    }
    std::optional<WindowInfo> reportOf(const std::string& appId, std::size_t nth = 0) {
        std::optional<WindowInfo> found;
        eventually([&] {
            std::size_t seen = 0;
            for (const WindowInfo& info : appeared) {
                if (info.appId == appId && seen++ == nth) found = info;
            }
            return found.has_value();
        }, 10s);
        return found;
    }
    std::vector<WindowRef> listed() {
        std::vector<WindowRef> result;
        for (const WindowInfo& info : windows->windows()) result.push_back(info.window);
        return result;
    }
    void runOn(WindowRef w, const std::string& command) {
        const auto outcomes = client->runCommand("[con_id=" + std::to_string(w.id) + "] " + command);
        ASSERT_TRUE(outcomes) << outcomes.error();
        for (const auto& outcome : *outcomes) ASSERT_TRUE(outcome.success) << command << ": " << outcome.error;
    }

    std::vector<WindowInfo> appeared;

private:
    std::unique_ptr<Subscription> subscription_;
};

TEST_F(SwayWindowListTest, ANewWindowAppearsOnceWithItsAppIdAndShownAgainIsNotNew) {
    const auto term = openFoot("org.quoril.Term");
    ASSERT_TRUE(term);
    EXPECT_TRUE(term->placeable);
    EXPECT_NE(term->window, window);
    ASSERT_EQ(appeared.size(), 1u) << "the window open before is not new";
    const std::vector<WindowInfo> all = windows->windows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], *term) << "the new window has the focus";
    EXPECT_EQ(all[1].appId, "foot");
    EXPECT_EQ(all[1].title, windowNode().value("name", ""));

    // Hidden in the scratchpad and shown again: the same window, not a new one.
    runOn(term->window, "move scratchpad");
    ASSERT_TRUE(eventually([&] { return listed() == std::vector<WindowRef>{window}; }, 5s));
    runOn(term->window, "scratchpad show");
    ASSERT_TRUE(eventually([&] { return listed().size() == 2; }, 5s));
    eventually([] { return false; }, 300ms);
    EXPECT_EQ(appeared.size(), 1u);
}

TEST_F(SwayWindowListTest, TheListFollowsTheFocus) {
    const auto second = openFoot("org.quoril.Second");
    ASSERT_TRUE(second);
    runOn(window, "focus");
    ASSERT_TRUE(eventually([&] { return listed() == std::vector<WindowRef>{window, second->window}; }, 5s));
    runOn(second->window, "floating enable, focus");
    ASSERT_TRUE(eventually([&] { return listed() == std::vector<WindowRef>{second->window, window}; }, 5s));
    EXPECT_TRUE(windows->windows()[0].placeable) << "floated by the user, not by sway as it opened";
}

TEST_F(SwayWindowListTest, AWindowPlacedAsItAppearsLandsThere) {
    const Frame target{40, 60, 500, 400};
    std::optional<WindowRef> placing;
    const auto rule = windows->onWindowAppeared([&](const WindowInfo& info) {
        placing = info.window;
        windows->setFrame(info.window, target, {});
    });
    ASSERT_TRUE(openFoot("org.quoril.Placed"));
    ASSERT_TRUE(placing);
    ASSERT_TRUE(eventually([&] { return !windows->moveUnanswered(); }, 5s));
    eventually([&] { return windows->frame(*placing) == target; }, 5s);
    EXPECT_EQ(windows->frame(*placing), target);
}

#ifdef QORL_TEST_WINDOW
TEST_F(SwayWindowListTest, DialogsAndFixedSizeWindowsAreNotPlaceable) {
    std::string whyNot;
    ASSERT_TRUE(sway->startClient({QORL_TEST_WINDOW, "--app-id", "org.quoril.Dialogs", "--dialog", "main"}, whyNot,
                                  {"QT_QPA_PLATFORM=wayland"}))
        << whyNot;
    ASSERT_TRUE(sway->startClient({QORL_TEST_WINDOW, "--app-id", "org.quoril.Fixed", "--fixed-size", "fixed"}, whyNot,
                                  {"QT_QPA_PLATFORM=wayland"}))
        << whyNot;
    const auto main = reportOf("org.quoril.Dialogs");
    const auto dialog = reportOf("org.quoril.Dialogs", 1);
    const auto fixed = reportOf("org.quoril.Fixed");
    ASSERT_TRUE(main && dialog && fixed) << sway->clientOutput(QORL_TEST_WINDOW);
    EXPECT_EQ(main->title, "main");
    EXPECT_TRUE(main->placeable);
    EXPECT_EQ(dialog->title, "main dialog");
    // sway floats a Wayland dialog as it opens it, which is how the program tells it from a window.
    EXPECT_FALSE(dialog->placeable);
    EXPECT_FALSE(fixed->placeable);
    for (const WindowInfo& info : windows->windows()) {
        if (info.window == dialog->window || info.window == fixed->window) {
            EXPECT_FALSE(info.placeable) << info.title;
        }
    }
}

TEST_F(SwayWindowListTest, AnXwaylandWindowIsKnownByItsClass) {
    if (std::system("command -v Xwayland >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xwayland is not installed";
    // Started by sway, which gives its own programs the display of its Xwayland.
    const auto started = client->runCommand(std::string("exec env QT_QPA_PLATFORM=xcb ") + QORL_TEST_WINDOW +
                                            " --app-id QorlX x11");
    ASSERT_TRUE(started && !started->empty() && (*started)[0].success);
    // Its dialog is left out: Xwayland was seen never to map a Qt dialog there in about one run in six.
    const auto main = reportOf("QorlX");
    ASSERT_TRUE(main) << "no Xwayland window appeared";
    EXPECT_EQ(main->title, "x11");
    EXPECT_TRUE(main->placeable);
}
#endif

}  // namespace
}  // namespace sway
}  // namespace qorl
