// sway's windows and screens against a real headless sway and a real Wayland window (foot): placements
// through the dispatcher land exactly on the workspace rect, cycles continue, restore returns, screens
// come in position order and follow output changes, a closed window is reported.
#include "platform/sway/SwayWindowSystem.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"

#include "actions/ActionDispatcher.hpp"
#include "actions/WholePixels.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcProtocol.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qorl {

std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "(" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
}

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

class SwayWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        sway = testing::HeadlessSway::start(kConfig, whyNot);
        if (!sway) GTEST_SKIP() << whyNot;
        auto connected = I3IpcClient::connect(sway->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        client = std::move(connected).value();
        // The bar takes its room once it has started; the screens are read after that.
        eventually([&] { return workspaceRect().y > 0; }, 5s);
        // A command of its own: the user's login shell (nobody's refuses logins) would close the window at once.
        if (!sway->startClient({"foot", "sleep", "600"}, whyNot)) GTEST_SKIP() << whyNot << " (Debian package foot)";
        windows = std::make_unique<SwayWindowSystem>(*client, loop, [this](const std::string& line) {
            logged.push_back(line);
        });
        if (!eventually([&] { return windows->focusedWindow().has_value(); }, 10s)) {
            GTEST_SKIP() << "foot opened no window in the headless sway";
        }
        window = *windows->focusedWindow();
    }

    void TearDown() override {
        // Everything that talks to sway goes before it.
        dispatcher.reset();
        windows.reset();
        client.reset();
        sway.reset();
    }

    // Runs the loop until `done`, looking again at least every 20 ms: sway may change without a word.
    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            loop.runOnce(20ms);
        }
        return true;
    }

    Frame workspaceRect() {
        const auto workspaces = client->request(I3MessageType::getWorkspaces, "");
        if (!workspaces || !workspaces->is_array()) return {};
        for (const auto& workspace : *workspaces) {
            if (workspace.value("visible", false)) {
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

}  // namespace
}  // namespace sway
}  // namespace qorl
