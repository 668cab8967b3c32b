// i3's windows and screens through its IPC, against a real i3 on a private Xvfb with real X11 windows:
// placements land exactly on the frame asked (tiled, floating and full-screen windows alike), a window's
// minimum size is reported as taken, the primary output comes first, a dock shortens the visible frame,
// and the socket is found from the root window.
#include "platform/sway/SwayWindowSystem.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "platform/x11/I3SocketPath.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/TestClient.hpp"
#include "tests/platform/XServer.hpp"
#include "tests/platform/i3/I3OnXvfb.hpp"

#include "actions/ActionDispatcher.hpp"
#include "actions/WholePixels.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "platform/x11/X11Connection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorl {

namespace sway {
namespace {

using namespace std::chrono_literals;
using testing::TestClient;
using testing::WindowOptions;

// The id of i3's container around the X window, or 0.
std::uint64_t containerOf(const nlohmann::json& node, xcb_window_t window) {
    // value() throws on anything but an object, so other JSON ends the search here.
    if (!node.is_object()) return 0;
    // Containers without an X window have null here, and get would throw on it, hence the look at
    // the type first.
    if (node.value("window", nlohmann::json()).is_number() && node["window"].get<std::uint64_t>() == window) {
        return node.value("id", std::uint64_t{0});
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(key, nlohmann::json::array())) {
            // The search goes depth first, and 0 doubles as "not in this branch", so the first
            // real id found ends it.
            if (const std::uint64_t id = containerOf(child, window)) return id;
        }
    }
    return 0;
}

// Each test gets its own Xvfb and i3, a window system speaking to that i3, and a separate X client
// that makes the windows and measures them from the X server's side. Tests can thus compare what
// i3 says with what is on the screen.
class I3WindowSystemTest : public ::testing::Test {
protected:
    // With no monitors given, xrandr is not run and i3 sees Xvfb's single 1280 x 800 output.
    void SetUp() override { startDesktop({}); }

    // The skip and the assertions return from this method only. After SetUp GoogleTest leaves out
    // the test body by itself, but a test that calls this from its body has to stop on its own.
    void startDesktop(const std::vector<Monitor>& monitors) {
        std::string whyNot;
        desktop = I3OnXvfb::start(monitors, whyNot);
        if (!desktop) GTEST_SKIP() << whyNot;
        auto connected = I3IpcClient::connect(desktop->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        ipc = std::move(connected).value();
        // Lines logged are kept, so that a test can demand that a placement logged nothing.
        windows = std::make_unique<SwayWindowSystem>(
            *ipc, loop, [this](const std::string& line) { logged.push_back(line); }, Dialect::i3);
        // i3 publishes no frame extents: a window counts as taken once i3 has mapped it.
        x = std::make_unique<TestClient>(desktop->display(), false);
        ASSERT_TRUE(x->connected());
    }

    void TearDown() override { stopDesktop(); }

    // May be called with nothing started, or twice, since resetting an empty pointer does nothing.
    // The maps are cleared because container ids of one i3 mean nothing to the next.
    void stopDesktop() {
        // Everything that talks to i3 goes before it.
        dispatcher.reset();
        windows.reset();
        ipc.reset();
        x.reset();
        desktop.reset();
        xids.clear();
        logged.clear();
    }

    // Makes an X window and waits until i3 has it focused; its container.
    WindowRef open(const WindowOptions& options = {}) {
        const xcb_window_t xid = x->createWindow(options);
        const bool focused = eventually(
            [&] {
                const auto tree = ipc->request(I3MessageType::getTree, "");
                const auto focus = windows->focusedWindow();
                // Focus is compared by container id: the tree is searched for the X window, and
                // the container found must be the one the window system calls focused.
                return tree && focus && focus->id == containerOf(*tree, xid);
            },
            10s);
        // An EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns
        // a value. The lines after it therefore also have to cope with no window being focused.
        EXPECT_TRUE(focused) << "i3 did not focus the new window";
        // Remembers which X window a container holds; onScreen and the tests that destroy or
        // measure a window look it up here.
        xids[windows->focusedWindow().value_or(WindowRef{}).id] = xid;
        return windows->focusedWindow().value_or(WindowRef{});
    }

    // Runs the loop until `done`, looking again at least every 20 ms: i3 may change without a word.
    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    nlohmann::json node(WindowRef window) {
        const auto tree = ipc->request(I3MessageType::getTree, "");
        const nlohmann::json* found = tree ? findNode(*tree, window.id) : nullptr;
        // A copy, since the tree that was searched ends with this method. It is null when the
        // request failed or the window is not in the tree.
        return found ? *found : nlohmann::json();
    }

    // The con_id criterion aims the command at this window whatever has the focus. In i3 a comma
    // carries the criterion on to the next command while a semicolon drops it, so chained commands
    // must be joined with commas.
    void run(WindowRef window, const std::string& command) {
        const auto outcomes = ipc->runCommand("[con_id=" + std::to_string(window.id) + "] " + command);
        ASSERT_TRUE(outcomes) << outcomes.error();
        for (const auto& outcome : *outcomes) ASSERT_TRUE(outcome.success) << command << ": " << outcome.error;
    }

    // The window's frame as the X server has it: i3's frame window around the client.
    Frame onScreen(WindowRef window) {
        // Throws for a window that was not made through open.
        const xcb_window_t xid = xids.at(window.id);
        // Each look stores its reading. If the two sides still differ after 2 seconds, the last
        // reading is returned, and the caller's comparison fails showing the real frame.
        Frame taken;
        // i3 configures its frame window after it replies; the X server catches up shortly.
        eventually([&] { return (taken = x->outerFrame(xid)) == windows->frame(window); }, 2s);
        return taken;
    }

    void press(const Action& action) {
        // One dispatcher serves the whole test, so a restore reaches the same object that handled
        // the placement before it. No window is passed: the action goes to the focused one.
        if (!dispatcher) dispatcher = std::make_unique<ActionDispatcher>(*windows);
        dispatcher->handle({"ctrl+cmd+x", action});
        ASSERT_FALSE(windows->moveUnanswered()) << "i3 has carried out a move before it replies";
    }

    Frame visibleFrame() {
        const auto screens = windows->screens();
        // The first screen is the primary one. An empty frame without screens makes a comparison
        // fail instead of reading past the end.
        return screens.empty() ? Frame{} : screens[0].visibleFrame;
    }

    // Declared first and so destroyed last, after the IPC client and the window system that were
    // given it.
    PollRunLoop loop;
    std::unique_ptr<I3OnXvfb> desktop;
    std::unique_ptr<I3IpcClient> ipc;
    std::unique_ptr<SwayWindowSystem> windows;
    std::unique_ptr<TestClient> x;
    std::unique_ptr<ActionDispatcher> dispatcher;
    std::map<std::uint64_t, xcb_window_t> xids;
    std::vector<std::string> logged;
};

// With no dock and a single window, frame, visible frame and window are all 1280 x 800 at the
// origin, so the title bar must be counted inside the window's frame.
TEST_F(I3WindowSystemTest, ATiledWindowsFrameIsTheWholeOutputTitleBarIncluded) {
    const WindowRef window = open();
    const auto screens = windows->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Frame{0, 0, kWidth, kHeight}));
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
    EXPECT_EQ(windows->frame(window), screens[0].frame);
    EXPECT_EQ(onScreen(window), screens[0].frame);
    EXPECT_TRUE(windows->isTrusted());
}

struct StartCase {
    std::string name;
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
    std::string command;  // puts the window in its starting state; empty: tiled
};

// The fixture derives from the plain GoogleTest class, so the parameter comes in through
// WithParamInterface as a second base.
class I3PlacementFromStateTest : public I3WindowSystemTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(I3PlacementFromStateTest, LandsExactlyOnTheFrameFloatingAndNotFullScreen) {
    const WindowRef window = open();
    if (!GetParam().command.empty()) run(window, GetParam().command);
    const Frame screen = visibleFrame();
    // Of a 1280 x 800 screen these are 640 x 800 at x 0 and at x 640.
    const std::vector<Frame> halves{WholePixels::snapped({screen.x, screen.y, screen.width / 2, screen.height}),
                                    WholePixels::snapped({screen.x + screen.width / 2, screen.y, screen.width / 2,
                                                          screen.height})};
    std::vector<std::optional<Frame>> answers;
    // 10.4 goes down to 10 and 30.6 up to 31. The loop is not run before the check, so an answer
    // that came only with a later event would be missed, and comparing the whole list also catches
    // a second answer.
    windows->setFrame(window, {10.4, 30.6, 400, 300}, [&](std::optional<Frame> taken) { answers.push_back(taken); });

    // Answered at once, on whole pixels.
    EXPECT_EQ(answers, std::vector<std::optional<Frame>>{Frame(10, 31, 400, 300)});
    EXPECT_EQ(windows->frame(window), (Frame{10, 31, 400, 300}));
    EXPECT_EQ(onScreen(window), (Frame{10, 31, 400, 300}));
    const nlohmann::json now = node(window);
    EXPECT_TRUE(isFloatingNode(now)) << now.dump();
    // The default of -1 makes a missing field fail instead of passing for "not full screen".
    EXPECT_EQ(now.value("fullscreen_mode", -1), 0);
    press(Action::half(Action::Side::left));
    EXPECT_EQ(onScreen(window), halves[0]);
    press(Action::half(Action::Side::right));
    EXPECT_EQ(onScreen(window), halves[1]);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// Each state gives i3 something different to undo or reckon with: a tiled or split parent, full
// screen, or borders other than the config's. With "border pixel 5" there is no title bar, and
// with "border none" no border either, yet the outer frame must come out the same.
INSTANTIATE_TEST_SUITE_P(
    States, I3PlacementFromStateTest,
    ::testing::Values(StartCase{"tiled", ""},
                      StartCase{"inASplitContainer", "split v"},
                      StartCase{"floating", "floating enable, resize set width 500 px height 300 px, "
                                            "move absolute position 100 px 200 px"},
                      StartCase{"fullscreen", "fullscreen enable"},
                      StartCase{"floatingFullscreen", "floating enable, fullscreen enable"},
                      StartCase{"floatingWithoutTitle", "floating enable, border pixel 5"},
                      StartCase{"tiledWithoutBorders", "border none"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The second window has the focus, so the action floats that one. A floating window takes no room
// in the tiling, which is why the first should grow back to the full screen.
TEST_F(I3WindowSystemTest, AWindowBesideAnotherLeavesTheOtherTiled) {
    const WindowRef other = open();
    const WindowRef window = open();
    const Frame screen = visibleFrame();
    press(Action::half(Action::Side::right));
    EXPECT_EQ(onScreen(window), WholePixels::snapped({screen.width / 2, 0, screen.width / 2, screen.height}));
    // The one left tiled has the workspace to itself again.
    EXPECT_EQ(windows->frame(other), screen);
    EXPECT_FALSE(isFloatingNode(node(other)));
}

TEST_F(I3WindowSystemTest, AWindowWithAMinimumSizeIsAnsweredWithWhatItTook) {
    const WindowRef window = open({.minWidth = 700, .minHeight = 500});
    std::vector<std::optional<Frame>> answers;
    // 400 x 300 is below both minimums, so the answer has to be the larger frame the window really
    // has, at the position asked.
    windows->setFrame(window, {10, 10, 400, 300}, [&](std::optional<Frame> taken) { answers.push_back(taken); });

    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0], windows->frame(window));
    EXPECT_EQ(*answers[0], onScreen(window));
    EXPECT_EQ(answers[0]->x, 10);
    EXPECT_EQ(answers[0]->y, 10);
    const Frame client = x->clientFrame(xids.at(window.id));
    EXPECT_EQ(client.width, 700);
    EXPECT_EQ(client.height, 500);
    EXPECT_GT(answers[0]->width, 700) << "the borders lie outside the window's own size";
    EXPECT_GT(answers[0]->height, 500) << "the title bar lies outside the window's own size";
}

TEST_F(I3WindowSystemTest, RestoreReturnsAFloatingWindowToWhereItWas) {
    const WindowRef window = open();
    run(window, "floating enable, resize set width 500 px height 300 px, move absolute position 100 px 200 px");
    const Frame start{100, 200, 500, 300};
    // Makes sure the start is exact; otherwise the comparison after the restore would prove
    // nothing.
    ASSERT_EQ(windows->frame(window), start);
    press(Action::half(Action::Side::left));
    press(Action::restore());
    EXPECT_EQ(onScreen(window), start);
}

TEST_F(I3WindowSystemTest, ADockShortensTheVisibleFrameWhileItIsThere) {
    open();
    ASSERT_EQ(visibleFrame(), (Frame{0, 0, kWidth, kHeight}));
    // The order is that of _NET_WM_STRUT_PARTIAL: the four widths (left, right, top, bottom), then
    // a start and an end for each side. The top's start, at index 8, stays 0, and its end is
    // inclusive, hence 1279 for a width of 1280.
    std::array<std::uint32_t, 12> top{};
    top[2] = 30;               // top
    top[9] = kWidth - 1;       // top_end_x
    // Made directly and not through open, which would wait for i3 to focus it.
    const xcb_window_t dock = x->createWindow({.frame = {0, 0, kWidth, 30}, .strutPartial = top});
    // The test window's size hints announce no size, so i3 starts the dock one pixel high; a bar that
    // asks for its height afterwards, as i3bar does, gets it.
    ASSERT_TRUE(x->moveResize(dock, {0, 0, kWidth, 30}));
    // The dock takes 30 of the 800 pixels, leaving 1280 x 770 from y 30. i3 handles the dock in
    // its own time, so this is waited for.
    EXPECT_TRUE(eventually([&] { return visibleFrame() == Frame(0, 30, kWidth, kHeight - 30); }, 5s))
        << visibleFrame();
    EXPECT_EQ(windows->screens()[0].frame, (Frame{0, 0, kWidth, kHeight}));
    x->destroy(dock);
    EXPECT_TRUE(eventually([&] { return visibleFrame() == Frame(0, 0, kWidth, kHeight); }, 5s)) << visibleFrame();
}

TEST_F(I3WindowSystemTest, AClosedWindowIsReportedGone) {
    const WindowRef window = open();
    std::vector<WindowRef> gone;
    const auto watch = windows->onWindowGone([&](WindowRef w) { gone.push_back(w); });
    x->destroy(xids.at(window.id));
    ASSERT_TRUE(eventually([&] { return !gone.empty(); }, 5s));
    // Comparing the whole list shows that the window was reported once and that no other was.
    EXPECT_EQ(gone, std::vector<WindowRef>{window});
    EXPECT_FALSE(windows->focusedWindow().has_value());
}

TEST_F(I3WindowSystemTest, NewWindowsAppearOnceWithTheirClassAndKind) {
    const WindowRef before = open({.windowClass = "Before"});
    // The condition is never true, so the loop simply runs for the full 200 ms.
    eventually([] { return false; }, 200ms);  // its report delivered before the subscription
    std::vector<WindowInfo> appeared;
    const auto watch = windows->onWindowAppeared([&](const WindowInfo& info) { appeared.push_back(info); });
    const WindowRef main = open({.instance = "main", .windowClass = "Main", .title = "the main window"});
    struct Case {
        const char* what;
        WindowOptions options;
        std::string appId;
        bool placeable;
    };
    // The app id is the class where there is one, as for the main window, whose instance "main"
    // differs from its class "Main"; the instance stands in only when it is alone. Dialogs,
    // transients and fixed-size windows are still reported, but as not placeable.
    const std::vector<Case> cases = {
        {"an instance alone", {.instance = "solo"}, "solo", true},
        {"a dialog", {.windowClass = "Main", .windowType = "_NET_WM_WINDOW_TYPE_DIALOG"}, "Main", false},
        {"a transient window", {.windowClass = "Main", .transientFor = xids.at(main.id)}, "Main", false},
        {"a fixed-size window", {.windowClass = "Main", .fixedSize = true}, "Main", false},
    };
    std::vector<WindowRef> opened{main};
    for (const Case& c : cases) opened.push_back(open(c.options));
    ASSERT_TRUE(eventually([&] { return appeared.size() >= opened.size(); }, 5s));
    // The wait above ends as soon as enough reports are in. This further 200 ms gives a surplus
    // one time to arrive and spoil the count.
    eventually([] { return false; }, 200ms);
    ASSERT_EQ(appeared.size(), opened.size()) << "each once, and not the window open before";
    EXPECT_EQ(appeared[0], (WindowInfo{main, "Main", "the main window", true}));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        // Shifted by one, as the main window takes the first place in both lists.
        EXPECT_EQ(appeared[i + 1].window, opened[i + 1]);
        EXPECT_EQ(appeared[i + 1].appId, cases[i].appId);
        EXPECT_EQ(appeared[i + 1].placeable, cases[i].placeable);
    }

    // The list: the most recently focused first, every one known as it appeared.
    run(before, "focus");
    const std::vector<WindowInfo> all = windows->windows();
    // One more than the windows that were reported, for the one open before the subscription.
    ASSERT_EQ(all.size(), opened.size() + 1);
    EXPECT_EQ(all[0].window, before);
    EXPECT_EQ(all[0].appId, "Before");
    for (const WindowInfo& info : appeared) {
        EXPECT_NE(std::find(all.begin(), all.end(), info), all.end()) << info.appId;
    }
}

TEST_F(I3WindowSystemTest, AWindowPlacedAsItAppearsLandsThere) {
    const Frame target{40, 60, 500, 400};
    std::optional<WindowRef> placed;
    const auto rule = windows->onWindowAppeared([&](const WindowInfo& info) {
        // Places the window from inside the report itself. open runs the loop while it waits, so
        // this can already happen before open returns, and placed is set only once the placement
        // has been answered.
        windows->setFrame(info.window, target, [&](std::optional<Frame>) { placed = info.window; });
    });
    const WindowRef window = open({.windowClass = "Placed"});
    ASSERT_TRUE(eventually([&] { return placed.has_value(); }, 5s));
    EXPECT_EQ(*placed, window);
    EXPECT_EQ(windows->frame(window), target);
    EXPECT_EQ(onScreen(window), target);
}

class I3TwoOutputsTest : public I3WindowSystemTest {
protected:
    // Starts nothing, since the test starts a desktop for each layout; the inherited TearDown
    // stops the last one.
    void SetUp() override {}
};

TEST_F(I3TwoOutputsTest, ThePrimaryComesFirstWhereverItIs) {
    struct Layout {
        const char* name;
        std::vector<Monitor> monitors;
        std::vector<Frame> expected;
    };
    // Two halves of the 1280 x 800 screen, side by side.
    const Frame left{0, 0, 640, 800}, right{640, 0, 640, 800};
    for (const Layout& layout : std::vector<Layout>{
             {"primary on the right", {{"left", left}, {"right", right, true}}, {right, left}},
             {"primary on the left", {{"left", left, true}, {"right", right}}, {left, right}},
             {"no primary", {{"right", right}, {"left", left}}, {left, right}}}) {
        SCOPED_TRACE(layout.name);
        stopDesktop();
        // A skip or a fatal failure inside startDesktop returns from startDesktop alone, and the
        // lines after it need windows to be set, so the call is not made bare.
        QORL_ASSERT_STEP(startDesktop(layout.monitors));
        std::vector<Frame> frames;
        for (const Screen& screen : windows->screens()) frames.push_back(screen.frame);
        EXPECT_EQ(frames, layout.expected);
    }
}

TEST_F(I3WindowSystemTest, TheSocketIsFoundFromTheRootWindowAndGoesWithI3) {
    auto connection = x11::X11Connection::open(desktop->display().c_str());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(x11::i3SocketPath(*connection), desktop->socketPath());
    // i3 leaves its property on the root window when it ends.
    windows.reset();
    ipc.reset();
    desktop->endI3();
    // The property alone is thus not enough: a path left behind by an i3 that has ended must count
    // as no socket.
    EXPECT_EQ(x11::i3SocketPath(*connection), std::nullopt);
}

// Needs only Xvfb and not the fixture, so it also runs where i3 is not installed.
TEST(I3SocketPathTest, IsNothingOnADisplayWithoutI3) {
    auto server = testing::XServer::startXvfb(640, 480);
    if (!server) GTEST_SKIP() << "Xvfb did not start";
    auto connection = x11::X11Connection::open(server->display().c_str());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(x11::i3SocketPath(*connection), std::nullopt);
}

}  // namespace
}  // namespace sway
}  // namespace qorl
