// The X11 window backend and the dispatch on a private Xvfb with real window managers and test windows.
#include "TestClient.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "XServer.hpp"
#include "actions/ActionDispatcher.hpp"
#include "platform/PollRunLoop.hpp"
#include "tests/actions/TilingFamilies.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11WindowSystem.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

namespace {

using testing::TestClient;
using testing::WindowOptions;
using C = Action::Corner;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

const Action kQuarters = Action::cycle({Action::quarter(C::topLeft), Action::quarter(C::topRight),
                                        Action::quarter(C::bottomRight), Action::quarter(C::bottomLeft)});

// Everything a test needs on one display: the backend under test, the dispatch on it, and a second
// client that makes the windows and checks where they really are.
class Desktop {
public:
    explicit Desktop(const std::string& display, bool managed)
        : connection(x11::X11Connection::open(display.c_str())),
          watch(connection->watch(loop)),
          windows(*connection, loop),
          dispatcher(windows),
          client(display, managed) {}

    // A key press as the program sees one: after whatever the run loop had to deliver, and answered
    // through the loop before the next.
    void press(const Action& action) {
        pressWithoutAnswer(action);
        awaitAnswer();
    }
    void pressWithoutAnswer(const Action& action) {
        deliver();
        dispatcher.handle({"", action}, settings);
    }
    bool awaitAnswer() { return loop.runUntil([&] { return !windows.moveUnanswered(); }, std::chrono::seconds(5)); }
    // Serves the loop until it has been idle for a moment: every event delivered, the stale read again.
    void deliver() {
        while (loop.runOnce(std::chrono::milliseconds(20))) {
        }
    }

    PollRunLoop loop;
    std::unique_ptr<x11::X11Connection> connection;
    std::unique_ptr<RunLoopRegistration> watch;
    x11::X11WindowSystem windows;
    ActionDispatcher dispatcher;
    TestClient client;
    PlacementSettings settings;  // the configuration's, handed to every press
};

class WindowManagerTest : public ::testing::TestWithParam<std::string> {
protected:
    virtual int width() const { return kWidth; }
    virtual int height() const { return kHeight; }

    void SetUp() override {
        for (const char* program : {"Xvfb", GetParam().c_str()}) {
            if (!testing::haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        server_ = testing::XServer::startXvfb(width(), height());
        ASSERT_TRUE(server_) << "Xvfb did not start";
        if (auto manager = testing::WindowManager::start(GetParam(), server_->display())) {
            manager_.emplace(std::move(*manager));
        }
        ASSERT_TRUE(manager_) << GetParam() << " did not start";
        desktop_ = std::make_unique<Desktop>(server_->display(), true);
        ASSERT_TRUE(desktop_->connection && desktop_->client.connected());
    }

    // The area left to windows, as the window manager itself publishes it (one monitor here).
    Frame visibleArea() {
        return desktop_->client.workArea().value_or(Frame{0, 0, double(width()), double(height())});
    }

    xcb_window_t focusedWindow(const WindowOptions& options = {}) {
        const xcb_window_t w = desktop_->client.createWindow(options);
        EXPECT_TRUE(desktop_->client.activate(w));
        return w;
    }

    Frame outer(xcb_window_t w) { return desktop_->client.outerFrame(w); }

    // The manager may still be at work when a dispatch returns: wait for the frame, then compare.
    Frame settled(const std::function<Frame()>& read, const Frame& expected) {
        desktop_->client.waitUntil([&] { return read() == expected; }, std::chrono::seconds(5));
        return read();
    }
    Frame outerOnceAt(xcb_window_t w, const Frame& expected) {
        return settled([&] { return outer(w); }, expected);
    }
    // The window less its invisible margins (left, right, top, bottom).
    Frame visiblePart(xcb_window_t w, const std::array<double, 4>& margins) {
        const Frame c = desktop_->client.clientFrame(w);
        return {c.x + margins[0], c.y + margins[2], c.width - margins[0] - margins[1], c.height - margins[2] - margins[3]};
    }

    std::optional<testing::XServer> server_;
    std::optional<testing::WindowManager> manager_;
    std::unique_ptr<Desktop> desktop_;
};

Frame leftHalf(const Frame& v) { return {v.x, v.y, v.width / 2, v.height}; }
Frame rightHalf(const Frame& v) { return {v.x + v.width / 2, v.y, v.width / 2, v.height}; }

TEST_P(WindowManagerTest, HalvesPutTheWholeFrameOnTheHalf) {
    const xcb_window_t w = focusedWindow();
    desktop_->press(Action::half(Action::Side::left));
    EXPECT_EQ(outerOnceAt(w, leftHalf(visibleArea())), leftHalf(visibleArea()));
    desktop_->press(Action::half(Action::Side::right));
    EXPECT_EQ(outerOnceAt(w, rightHalf(visibleArea())), rightHalf(visibleArea()));
}

TEST_P(WindowManagerTest, ACycleGoesRoundTheFourQuarters) {
    const xcb_window_t w = focusedWindow();
    const Frame v = visibleArea();
    const double hw = v.width / 2, hh = v.height / 2;
    const Frame expected[] = {{v.x, v.y, hw, hh},
                              {v.x + hw, v.y, hw, hh},
                              {v.x + hw, v.y + hh, hw, hh},
                              {v.x, v.y + hh, hw, hh},
                              {v.x, v.y, hw, hh}};
    for (const Frame& f : expected) {
        desktop_->press(kQuarters);
        EXPECT_EQ(outerOnceAt(w, f), f);
    }
}

TEST_P(WindowManagerTest, RestorePutsTheWindowBackAfterARunOfMoves) {
    const xcb_window_t w = focusedWindow();
    const Frame before = outer(w);
    const Frame v = visibleArea();
    desktop_->press(Action::half(Action::Side::left));
    outerOnceAt(w, leftHalf(v));
    desktop_->press(Action::quarter(C::bottomRight));
    outerOnceAt(w, {v.x + v.width / 2, v.y + v.height / 2, v.width / 2, v.height / 2});
    desktop_->press(Action::restore());
    EXPECT_EQ(outerOnceAt(w, before), before);
}

TEST_P(WindowManagerTest, AWindowWiderThanAQuarterStillGoesOnRoundTheCycle) {
    const Frame v = visibleArea();
    const xcb_window_t w = focusedWindow({.minWidth = v.width * 0.6, .minHeight = 0});
    desktop_->press(kQuarters);
    desktop_->client.waitUntil([&] { return outer(w).x == v.x; }, std::chrono::seconds(5));
    EXPECT_EQ(outer(w).x, v.x);
    desktop_->press(kQuarters);
    desktop_->client.waitUntil([&] { return outer(w).x == v.x + v.width / 2; }, std::chrono::seconds(5));
    EXPECT_EQ(outer(w).x, v.x + v.width / 2) << "the second press goes on to the top-right quarter";
    EXPECT_EQ(outer(w).y, v.y);
}

TEST_P(WindowManagerTest, AMaximizedWindowLeavesMaximizedStateAndMoves) {
    const xcb_window_t w = focusedWindow({.maximized = true});
    desktop_->press(Action::half(Action::Side::right));
    EXPECT_EQ(outerOnceAt(w, rightHalf(visibleArea())), rightHalf(visibleArea()));
    EXPECT_FALSE(desktop_->client.hasState(w, "_NET_WM_STATE_MAXIMIZED_VERT"));
}

TEST_P(WindowManagerTest, AnUndecoratedWindowFillsTheHalfExactly) {
    const xcb_window_t w = focusedWindow({.decorated = false});
    desktop_->press(Action::half(Action::Side::right));
    const Frame expected = rightHalf(visibleArea());
    EXPECT_EQ(settled([&] { return desktop_->client.clientFrame(w); }, expected), expected);
}

TEST_P(WindowManagerTest, TheVisiblePartOfAWindowWithAShadowMarginLandsOnTheTarget) {
    const xcb_window_t w = focusedWindow({.frame = {100, 100, 340, 240}, .gtkExtents = {{20, 20, 10, 30}}});
    desktop_->press(Action::half(Action::Side::left));
    const Frame expected = leftHalf(visibleArea());
    EXPECT_EQ(settled([&] { return visiblePart(w, {20, 20, 10, 30}); }, expected), expected);
}

TEST_P(WindowManagerTest, APanelsStrutIsLeftFree) {
    const xcb_window_t panel = desktop_->client.createWindow(
        {.frame = {0, 0, kWidth, 40}, .strutPartial = {{0, 0, 40, 0, 0, 0, 0, 0, 0, kWidth - 1, 0, 0}}});
    ASSERT_TRUE(desktop_->client.waitUntil([&] { return visibleArea().y == 40; }));
    const xcb_window_t w = focusedWindow();
    desktop_->press(Action::fullscreen());
    EXPECT_EQ(outerOnceAt(w, (Frame{0, 40, kWidth, visibleArea().height})), (Frame{0, 40, kWidth, visibleArea().height}));
    ASSERT_EQ(desktop_->windows.screens().size(), 1u);
    EXPECT_EQ(desktop_->windows.screens()[0].visibleFrame.y, 40);
    (void)panel;
}

TEST_P(WindowManagerTest, PanelsAreNoWindowButThisProgramsOwnWindowsAre) {
    const xcb_window_t panel = desktop_->client.createWindow(
        {.frame = {0, 0, kWidth, 40}, .strutPartial = {{0, 0, 40, 0, 0, 0, 0, 0, 0, kWidth - 1, 0, 0}}});
    desktop_->client.activate(panel);
    desktop_->deliver();
    EXPECT_FALSE(desktop_->windows.focusedWindow());
    // The program's editor is moved like any other window.
    const xcb_window_t own = focusedWindow({.withPid = true});
    desktop_->deliver();
    EXPECT_EQ(desktop_->windows.focusedWindow(), WindowRef{own});
    desktop_->press(Action::half(Action::Side::left));
    EXPECT_EQ(outerOnceAt(own, leftHalf(visibleArea())), leftHalf(visibleArea()));
}

TEST_P(WindowManagerTest, ADestroyedWindowIsForgotten) {
    const xcb_window_t w = focusedWindow();
    desktop_->press(Action::half(Action::Side::left));
    ASSERT_EQ(desktop_->dispatcher.restoreMemory().entries().size(), 1u);
    desktop_->client.destroy(w);
    ASSERT_TRUE(desktop_->client.waitUntil([&] {
        desktop_->connection->dispatchEvents();
        return desktop_->dispatcher.restoreMemory().entries().empty();
    }));
}

TEST_P(WindowManagerTest, AKeyPressSendsItsMoveWithNoRoundTripBeforeIt) {
    focusedWindow();
    desktop_->press(Action::half(Action::Side::left));
    desktop_->deliver();
    const auto before = desktop_->connection->roundTrips();
    desktop_->dispatcher.handle({"", Action::half(Action::Side::right)});
    EXPECT_EQ(desktop_->connection->roundTrips() - before, 0u);
    EXPECT_TRUE(desktop_->windows.moveUnanswered()) << "the press returns before the manager answers";
    EXPECT_TRUE(desktop_->awaitAnswer());
}

TEST_P(WindowManagerTest, AnActiveWindowThatIsGoneNeverKeepsTheLoopBusy) {
    const xcb_window_t w = focusedWindow();
    desktop_->press(Action::half(Action::Side::left));
    desktop_->client.destroy(w);
    // The manager may name the destroyed window as active for a while; reading it brings an error,
    // which must not lead to reading it again and again.
    int busyRounds = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
        if (desktop_->loop.runOnce(std::chrono::milliseconds(50))) ++busyRounds;
    }
    EXPECT_LT(busyRounds, 20);
}

// What the backend keeps between presses must never be stale where it matters.
TEST_P(WindowManagerTest, AWindowThatMovedByItselfIsMovedFromWhereItIsNow) {
    const xcb_window_t w = focusedWindow();
    desktop_->press(Action::half(Action::Side::left));
    ASSERT_TRUE(desktop_->client.moveResize(w, {200, 150, 420, 310}));
    desktop_->deliver();
    desktop_->press(Action::moveToCenter());
    const Frame v = visibleArea();
    desktop_->client.waitUntil([&] { return std::abs(midX(outer(w)) - midX(v)) <= 1; }, std::chrono::seconds(5));
    const Frame now = outer(w);
    EXPECT_NEAR(midX(now), midX(v), 1);
    EXPECT_NEAR(midY(now), midY(v), 1);
    EXPECT_EQ(desktop_->client.clientFrame(w).width, 420) << "the size it took by itself is kept";
    EXPECT_EQ(desktop_->client.clientFrame(w).height, 310);
}

TEST_P(WindowManagerTest, NewShadowMarginsAreTakenIntoAccount) {
    const xcb_window_t w = focusedWindow({.frame = {100, 100, 340, 240}, .gtkExtents = {{20, 20, 10, 30}}});
    desktop_->press(Action::half(Action::Side::right));
    desktop_->client.setGtkExtents(w, {5, 15, 25, 35});
    desktop_->deliver();
    desktop_->press(Action::half(Action::Side::left));
    const Frame expected = leftHalf(visibleArea());
    EXPECT_EQ(settled([&] { return visiblePart(w, {5, 15, 25, 35}); }, expected), expected);
}

TEST_P(WindowManagerTest, ANewlyActiveWindowIsTheOneMoved) {
    const xcb_window_t first = focusedWindow();
    desktop_->press(Action::half(Action::Side::left));
    const Frame firstPlace = outerOnceAt(first, leftHalf(visibleArea()));
    const xcb_window_t second = focusedWindow({.frame = {300, 300, 200, 150}});
    desktop_->press(Action::half(Action::Side::right));
    EXPECT_EQ(outerOnceAt(second, rightHalf(visibleArea())), rightHalf(visibleArea()));
    EXPECT_EQ(outer(first), firstPlace);
}

// A press never waits for the manager: not when nothing changes, not when the answer is late.
TEST_P(WindowManagerTest, APressThatChangesNothingNeedsNoAnswer) {
    const xcb_window_t w = focusedWindow();
    desktop_->press(Action::fullscreen());
    outerOnceAt(w, visibleArea());
    desktop_->deliver();
    for (int i = 0; i < 20; ++i) {
        desktop_->dispatcher.handle({"", Action::fullscreen()});
        EXPECT_FALSE(desktop_->windows.moveUnanswered());
    }
    desktop_->press(Action::half(Action::Side::left));
    EXPECT_EQ(outerOnceAt(w, leftHalf(visibleArea())), leftHalf(visibleArea()));
}

TEST_P(WindowManagerTest, PressesBeforeTheAnswerEachStepTheCycleOnce) {
    const xcb_window_t w = focusedWindow();
    const Frame v = visibleArea();
    desktop_->deliver();
    for (int i = 0; i < 3; ++i) desktop_->dispatcher.handle({"", kQuarters});  // auto-repeat, faster than the manager
    ASSERT_TRUE(desktop_->awaitAnswer());
    const Frame third{v.x + v.width / 2, v.y + v.height / 2, v.width / 2, v.height / 2};
    EXPECT_EQ(outerOnceAt(w, third), third);
    desktop_->press(kQuarters);
    const Frame fourth{v.x, v.y + v.height / 2, v.width / 2, v.height / 2};
    EXPECT_EQ(outerOnceAt(w, fourth), fourth);
}

// The windows as app rules and layouts see them: new ones reported once, the list in focus order.
class WindowListTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        subscription_ = desktop_->windows.onWindowAppeared([this](const WindowInfo& info) { appeared.push_back(info); });
    }

    std::vector<WindowInfo> reportsOf(xcb_window_t w) const {
        std::vector<WindowInfo> result;
        for (const WindowInfo& info : appeared) {
            if (info.window == WindowRef{w}) result.push_back(info);
        }
        return result;
    }
    std::vector<WindowRef> listed() {
        std::vector<WindowRef> result;
        for (const WindowInfo& info : desktop_->windows.windows()) result.push_back(info.window);
        return result;
    }

    std::vector<WindowInfo> appeared;

private:
    std::unique_ptr<Subscription> subscription_;
};

TEST_P(WindowListTest, ANewWindowAppearsOnceWithItsAppIdAndTitle) {
    struct Case {
        WindowOptions options;
        std::string appId, title;
    };
    const std::vector<Case> cases = {
        {{.instance = "qorl-term", .windowClass = "QorlTerm", .title = "a shell"}, "QorlTerm", "a shell"},
        {{.instance = "editor", .windowClass = "Editor", .gtkApplicationId = "org.quoril.Editor"},
         "org.quoril.Editor", ""},
        {{.instance = "solo"}, "solo", ""},
        {{.windowClass = "Tëxt", .title = "Ünïcode — title"}, "Tëxt", "Ünïcode — title"},
        {{}, "", ""},
    };
    std::vector<xcb_window_t> made;
    for (const Case& c : cases) made.push_back(desktop_->client.createWindow(c.options));
    // fluxbox lists a window a moment after it has framed it.
    desktop_->client.waitUntil([&] {
        desktop_->deliver();
        return appeared.size() >= cases.size();
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].appId);
        const std::vector<WindowInfo> reports = reportsOf(made[i]);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].appId, cases[i].appId);
        EXPECT_EQ(reports[0].title, cases[i].title);
        EXPECT_TRUE(reports[0].placeable);
    }
    EXPECT_EQ(appeared.size(), cases.size());

    // Shown again is not new; the list still knows it.
    ASSERT_TRUE(desktop_->client.withdraw(made[0]));
    desktop_->deliver();
    EXPECT_EQ(listed().size(), cases.size() - 1);
    ASSERT_TRUE(desktop_->client.show(made[0]));
    desktop_->deliver();
    EXPECT_EQ(reportsOf(made[0]).size(), 1u);
    EXPECT_EQ(listed().size(), cases.size());
}

TEST_P(WindowListTest, WindowsOpenBeforehandAreListedButNotNew) {
    const xcb_window_t before = desktop_->client.createWindow({.windowClass = "Before"});
    // fluxbox lists a window a moment after it has framed it.
    ASSERT_TRUE(desktop_->client.waitUntil([&] {
        desktop_->deliver();
        return listed() == std::vector<WindowRef>{WindowRef{before}};
    }));
    const auto connection = x11::X11Connection::open(server_->display().c_str());
    ASSERT_TRUE(connection);
    const auto watch = connection->watch(desktop_->loop);
    x11::X11WindowSystem later(*connection, desktop_->loop);
    std::vector<WindowInfo> reported;
    const auto subscription = later.onWindowAppeared([&](const WindowInfo& info) { reported.push_back(info); });
    ASSERT_EQ(later.windows().size(), 1u);
    EXPECT_EQ(later.windows()[0], (WindowInfo{WindowRef{before}, "Before", "", true}));

    const xcb_window_t after = desktop_->client.createWindow({.windowClass = "After"});
    desktop_->client.waitUntil([&] {
        desktop_->deliver();
        return !reported.empty();
    });
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].window, WindowRef{after});
}

TEST_P(WindowListTest, DialogsTransientAndFixedSizeWindowsAreNotPlaceable) {
    const xcb_window_t main = desktop_->client.createWindow({.windowClass = "Main"});
    struct Case {
        const char* what;
        WindowOptions options;
        bool placeable;
    };
    const std::vector<Case> cases = {
        {"a normal window", {.windowType = "_NET_WM_WINDOW_TYPE_NORMAL"}, true},
        {"one with a minimum size", {.minWidth = 200, .minHeight = 100}, true},
        {"a dialog", {.windowType = "_NET_WM_WINDOW_TYPE_DIALOG"}, false},
        {"a utility window", {.windowType = "_NET_WM_WINDOW_TYPE_UTILITY"}, false},
        {"a transient window with no type", {.transientFor = main}, false},
        {"a transient window said to be normal", {.windowType = "_NET_WM_WINDOW_TYPE_NORMAL", .transientFor = main},
         false},
        {"a fixed-size window", {.fixedSize = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowOptions options = c.options;
        options.windowClass = "Main";
        const xcb_window_t w = desktop_->client.createWindow(options);
        desktop_->client.waitUntil([&] {
            desktop_->deliver();
            return !reportsOf(w).empty();
        });
        const std::vector<WindowInfo> reports = reportsOf(w);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].placeable, c.placeable);
        EXPECT_EQ(reports[0].appId, "Main");
    }
}

TEST_P(WindowListTest, TheListFollowsTheFocusAndCostsNoRoundTrip) {
    const xcb_window_t a = desktop_->client.createWindow({.windowClass = "A"});
    const xcb_window_t b = desktop_->client.createWindow({.windowClass = "B"});
    const xcb_window_t c = desktop_->client.createWindow({.windowClass = "C"});
    for (xcb_window_t w : {c, a, b}) {
        ASSERT_TRUE(desktop_->client.activate(w));
        desktop_->deliver();
    }
    const auto before = desktop_->connection->roundTrips();
    EXPECT_EQ(listed(), (std::vector<WindowRef>{{b}, {a}, {c}}));
    EXPECT_EQ(desktop_->connection->roundTrips(), before);

    desktop_->client.destroy(a);
    ASSERT_TRUE(desktop_->client.waitUntil([&] {
        desktop_->deliver();
        return listed().size() == 2;
    }));
    EXPECT_EQ(listed(), (std::vector<WindowRef>{{b}, {c}}));
}

TEST_P(WindowListTest, AWindowPlacedAsItAppearsLandsThere) {
    const Frame target = rightHalf(visibleArea());
    std::optional<Frame> answered;
    const auto placing = desktop_->windows.onWindowAppeared([&](const WindowInfo& info) {
        desktop_->windows.setFrame(info.window, target, [&](std::optional<Frame> taken) { answered = taken; });
    });
    const xcb_window_t w = desktop_->client.createWindow({.frame = {50, 60, 300, 200}, .windowClass = "Placed"});
    ASSERT_TRUE(desktop_->loop.runUntil([&] { return answered.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(*answered, target);
    EXPECT_EQ(outerOnceAt(w, target), target);
}

TEST(MoveRequest, AbsurdFramesAreCarriedWithinSixteenBitsAndNeverWrap) {
    x11::X11WindowSystem::WindowFacts facts;
    facts.frameExtents = {1, 1, 20, 1};
    facts.borderWidth = 0;
    using R = x11::X11WindowSystem::Request;
    struct Case {
        Frame frame;
        R expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{100.4, 200.6, 640.2, 480.5}, {100, 201, 639, 459}},           // edges rounded, decorations off
        {{0, -39936, 51200, 40960}, {0, -32768, 51198, 40939}},          // far above: clamped, not wrapped
        {{-1e300, -1e300, 1e300, 1e300}, {-32768, -32768, 65535, 65535}},
        {{1e6, 1e6, 1e6, 1e6}, {32767, 32767, 65535, 65535}},
        {{10, 10, 1, 1}, {10, 10, 1, 1}},                                 // smaller than its decorations
        {{nan, nan, nan, nan}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const R r = x11::requestFor(facts, c.frame);
        EXPECT_EQ(r, c.expected) << c.frame << " gave " << r.x << ", " << r.y << ", " << r.width << " x " << r.height;
    }
}

TEST_P(WindowManagerTest, AnEmptyCustomSizeLeavesASmallWindowInItsPlace) {
    const xcb_window_t w = focusedWindow();
    const Frame v = visibleArea();
    desktop_->press(Action::custom(0.25, 0.25, 0, 0));
    const Frame tiny = outer(w);
    EXPECT_EQ(tiny.x, v.x + v.width / 4) << tiny;
    EXPECT_LE(tiny.width, 10) << tiny;
}

// The manager puts a frame of one pixel on the window itself, decorations round it: where the first press
// really left the window is not the frame it asked for, and the next press, before the answer, goes on from it.
TEST_P(WindowManagerTest, PressesBeforeTheAnswerOfAnEmptySizeRestoreToWhereTheRunBegan) {
    const xcb_window_t w = focusedWindow();
    desktop_->deliver();
    const Frame start = outer(w);
    // Faster than the manager: nothing is delivered in between.
    desktop_->dispatcher.handle({"", Action::custom(0.25, 0.25, 0, 0)});
    desktop_->dispatcher.handle({"", Action::half(Action::Side::left)});
    ASSERT_TRUE(desktop_->awaitAnswer());
    ASSERT_EQ(outerOnceAt(w, leftHalf(visibleArea())), leftHalf(visibleArea()));
    desktop_->press(Action::restore());
    EXPECT_EQ(outerOnceAt(w, start), start);
}

// A screen of odd width and height: placements that share an edge share it on screen.
class OddScreenTest : public WindowManagerTest {
protected:
    int width() const override { return 1367; }
    int height() const override { return 769; }
};

TEST_P(OddScreenTest, EveryFamilyTilesTheScreenWithNoSeamAndNoOverlap) {
    const xcb_window_t w = focusedWindow();
    const Frame v = visibleArea();
    for (const auto& family : testing::tilingFamilies()) {
        std::vector<Frame> frames;
        for (const Action& placement : family.placements) {
            const Frame before = outer(w);
            desktop_->press(placement);
            desktop_->client.waitUntil([&] { return outer(w) != before; }, std::chrono::seconds(2));
            frames.push_back(outer(w));
        }
        std::ostringstream placed;
        for (const Frame& f : frames) placed << ' ' << f;
        EXPECT_EQ(testing::tilingFault(frames, v), "") << family.name << " on " << v << ":" << placed.str();
    }
}

// Two heads of different sizes side by side: Xephyr joins its two windows with Xinerama, while its
// RandR reports a single monitor, so the backend has to take the heads from Xinerama.
class TwoHeadsTest : public ::testing::Test {
protected:
    static constexpr Frame kLeftHead{0, 0, 800, 600};
    static constexpr Frame kRightHead{800, 0, 640, 480};

    void SetUp() override {
        for (const char* program : {"Xvfb", "Xephyr", "openbox"}) {
            if (!testing::haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        host_ = testing::XServer::startXvfb(1600, 1200);
        ASSERT_TRUE(host_) << "Xvfb did not start";
        server_ = testing::XServer::startXephyr(*host_, {{800, 600}, {640, 480}});
        ASSERT_TRUE(server_) << "Xephyr did not start";
        if (auto manager = testing::WindowManager::start("openbox", server_->display())) {
            manager_.emplace(std::move(*manager));
        }
        ASSERT_TRUE(manager_) << "openbox did not start";
        desktop_ = std::make_unique<Desktop>(server_->display(), true);
        ASSERT_TRUE(desktop_->connection && desktop_->client.connected());
    }

    // Waits for the manager to put the window's frame at `expected`, then reads it.
    Frame outerOnceAt(xcb_window_t w, const Frame& expected) {
        desktop_->client.waitUntil([&] { return desktop_->client.outerFrame(w) == expected; }, std::chrono::seconds(20));
        return desktop_->client.outerFrame(w);
    }

    std::optional<testing::XServer> host_;
    std::optional<testing::XServer> server_;
    std::optional<testing::WindowManager> manager_;
    std::unique_ptr<Desktop> desktop_;
};

TEST_F(TwoHeadsTest, TheScreensAreTheXineramaHeads) {
    const std::vector<Screen> screens = desktop_->windows.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0], (Screen{kLeftHead, kLeftHead}));
    EXPECT_EQ(screens[1], (Screen{kRightHead, kRightHead}));
}

TEST_F(TwoHeadsTest, NextAndPreviousScreenKeepTheWindowsProportions) {
    const xcb_window_t w = desktop_->client.createWindow({});
    ASSERT_TRUE(desktop_->client.activate(w));
    // The bottom-right quarter of the left head, then the same quarter of the smaller right head.
    const Frame onLeft{400, 300, 400, 300};
    const Frame onRight{1120, 240, 320, 240};
    desktop_->press(Action::quarter(C::bottomRight));
    ASSERT_EQ(outerOnceAt(w, onLeft), onLeft);
    desktop_->press(Action::nextScreen());
    EXPECT_EQ(outerOnceAt(w, onRight), onRight);
    desktop_->press(Action::nextScreen());
    EXPECT_EQ(outerOnceAt(w, onLeft), onLeft) << "the last head wraps round to the first";
    desktop_->press(Action::previousScreen());
    EXPECT_EQ(outerOnceAt(w, onRight), onRight) << "the first head wraps round to the last";
    desktop_->press(Action::previousScreen());
    EXPECT_EQ(outerOnceAt(w, onLeft), onLeft);
}

TEST_F(TwoHeadsTest, ARepeatedHalfOrQuarterCrossesToTheOtherHeadOnlyWhenAskedTo) {
    const xcb_window_t w = desktop_->client.createWindow({});
    ASSERT_TRUE(desktop_->client.activate(w));
    const Frame start = desktop_->client.outerFrame(w);
    const Action halfLeft = Action::half(Action::Side::left);
    const Action halfRight = Action::half(Action::Side::right);
    struct Press {
        Action action;
        Frame expected;
    };
    const auto pressAll = [&](const std::vector<Press>& presses) {
        for (std::size_t i = 0; i < presses.size(); ++i) {
            desktop_->press(presses[i].action);
            EXPECT_EQ(outerOnceAt(w, presses[i].expected), presses[i].expected) << "press " << i + 1;
        }
    };

    // Without the setting a repeated press leaves the window where it is.
    pressAll({{halfRight, {400, 0, 400, 600}}, {halfRight, {400, 0, 400, 600}}});

    desktop_->settings.acrossDisplays = true;
    pressAll({{halfRight, {800, 0, 320, 480}},   // the left half of the smaller right head
              {halfRight, {1120, 0, 320, 480}},  // its right half
              {halfRight, {1120, 0, 320, 480}},  // the desktop's outer edge: no wrap
              {halfLeft, {800, 0, 320, 480}},
              {halfLeft, {400, 0, 400, 600}},    // back to the right half of the left head
              {Action::quarter(C::topRight), {400, 0, 400, 300}},
              {Action::quarter(C::topRight), {800, 0, 320, 240}},
              {Action::quarter(C::topLeft), {400, 0, 400, 300}},
              {Action::quarter(C::bottomLeft), {0, 300, 400, 300}},
              {Action::quarter(C::bottomLeft), {0, 300, 400, 300}}});

    desktop_->press(Action::restore());
    EXPECT_EQ(outerOnceAt(w, start), start) << "restore undoes the whole run, crossings included";
}

// RandR monitors set with xrandr on one Xvfb: an 800 x 600 one (primary), a one-pixel one just beyond its right
// edge, a 640 x 480 one 100 pixels further, and one placed far outside the screen.
class RandRMonitorsTest : public ::testing::Test {
protected:
    static constexpr Frame kLeft{0, 0, 800, 600};
    static constexpr Frame kDot{800, 300, 1, 1};
    static constexpr Frame kRight{900, 0, 640, 480};

    void SetUp() override {
        for (const char* program : {"Xvfb", "xrandr", "openbox"}) {
            if (!testing::haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        server_ = testing::XServer::startXvfb(1540, 600);
        ASSERT_TRUE(server_) << "Xvfb did not start";
        // The first takes Xvfb's one output, so that the whole-screen monitor it came with goes.
        const std::vector<std::pair<std::string, std::vector<std::string>>> monitors{
            {"*left", {"800/0x600/0+0+0", "screen"}},
            {"dot", {"1/0x1/0+800+300", "none"}},
            {"right", {"640/0x480/0+900+0", "none"}},
            {"far", {"100/0x100/0+30000+0", "none"}}};
        for (const auto& [name, rest] : monitors) {
            testing::ChildProcess xrandr({"xrandr", "-d", server_->display(), "--setmonitor", name, rest[0], rest[1]},
                                         {});
            ASSERT_EQ(xrandr.waitForExit(std::chrono::seconds(10)), 0) << "xrandr --setmonitor " << name;
        }
        if (auto manager = testing::WindowManager::start("openbox", server_->display())) {
            manager_.emplace(std::move(*manager));
        }
        ASSERT_TRUE(manager_) << "openbox did not start";
        desktop_ = std::make_unique<Desktop>(server_->display(), true);
        ASSERT_TRUE(desktop_->connection && desktop_->client.connected());
    }

    Frame outerOnceAt(xcb_window_t w, const Frame& expected) {
        desktop_->client.waitUntil([&] { return desktop_->client.outerFrame(w) == expected; }, std::chrono::seconds(5));
        return desktop_->client.outerFrame(w);
    }

    std::optional<testing::XServer> server_;
    std::optional<testing::WindowManager> manager_;
    std::unique_ptr<Desktop> desktop_;
};

TEST_F(RandRMonitorsTest, AMonitorOutsideTheScreenIsNone) {
    const std::vector<Screen> screens = desktop_->windows.screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].frame, kLeft);
    EXPECT_EQ(screens[1].frame, kDot);
    EXPECT_EQ(screens[2].frame, kRight);
}

TEST_F(RandRMonitorsTest, NextDisplayAndAHalfPressedAgainPassOverTheOnePixelMonitorAndRestoreGoesBack) {
    const xcb_window_t w = desktop_->client.createWindow({});
    ASSERT_TRUE(desktop_->client.activate(w));
    desktop_->deliver();
    const Frame start = desktop_->client.outerFrame(w);
    desktop_->settings.acrossDisplays = true;
    struct Press {
        Action action;
        Frame expected;
    };
    const std::vector<Press> presses{
        {Action::half(Action::Side::right), {400, 0, 400, 600}},
        {Action::half(Action::Side::right), {900, 0, 320, 480}},  // the right monitor's left half
        {Action::nextScreen(), {0, 0, 400, 600}},                 // wraps round past the one outside the screen
        {Action::nextScreen(), {900, 0, 320, 480}},
        {Action::previousScreen(), {0, 0, 400, 600}}};
    for (std::size_t i = 0; i < presses.size(); ++i) {
        desktop_->press(presses[i].action);
        EXPECT_EQ(outerOnceAt(w, presses[i].expected), presses[i].expected) << "press " << i + 1;
    }
    desktop_->press(Action::restore());
    EXPECT_EQ(outerOnceAt(w, start), start) << "restore undoes the whole run";
}

INSTANTIATE_TEST_SUITE_P(X11, WindowManagerTest, ::testing::Values("openbox", "fluxbox"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(X11, WindowListTest, ::testing::Values("openbox", "fluxbox"),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(X11, OddScreenTest, ::testing::Values("openbox", "fluxbox"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace qorl
