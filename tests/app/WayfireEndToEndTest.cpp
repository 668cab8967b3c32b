// The whole program on a real headless Wayfire 0.10 with two outputs of different sizes, started as a user starts
// it (`qorl`), with foot windows, a session bus of its own, and keys typed by wtype through Wayfire's bindings: the
// default shortcuts, a cycle and the next display, a saved config rebinding, an app rule, a layout's key and
// restore after it, `qorl run`, and quitting or Wayfire's end leaving no binding behind.
#include "platform/PollRunLoop.hpp"
#include "platform/wayfire/WayfireIpcClient.hpp"
#include "platform/wayfire/WayfireReplies.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/platform/DesktopPlacements.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"
#include "tests/platform/wayfire/HeadlessWayfire.hpp"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

const Frame kFirst{0, 0, 1280, 800};
const Frame kSecond{1280, 0, 1024, 768};
const Frame kLeftHalf{0, 0, 640, 800};
const Frame kRightHalf{640, 0, 640, 800};

// A key as wtype types it: the modifiers held, the keysym, and the input code Wayfire matches.
struct Key {
    std::vector<std::string> modifiers;
    std::string keysym;
    std::uint32_t code;
};
const Key kCtrlSuperU{{"logo", "ctrl"}, "u", KEY_U};
const Key kCtrlSuperUp{{"logo", "ctrl"}, "Up", KEY_UP};
const Key kCtrlSuperRight{{"logo", "ctrl"}, "Right", KEY_RIGHT};
const Key kCtrlSuperLeft{{"logo", "ctrl"}, "Left", KEY_LEFT};
const Key kCtrlSuperR{{"logo", "ctrl"}, "r", KEY_R};
const Key kAltSuperLeft{{"logo", "alt"}, "Left", KEY_LEFT};
const Key kCtrlAlt1{{"ctrl", "alt"}, "1", KEY_1};

class WayfireEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        wayfire = testing::HeadlessWayfire::start("ipc ipc-rules command", testing::kTwoOutputs, 2, whyNot);
        if (!wayfire) GTEST_SKIP() << whyNot;
        for (const char* program : {"wtype", "foot", "dbus-daemon"}) {
            if (!testing::programOnPath(program)) GTEST_SKIP() << program << " is not installed";
        }
        auto connected = WayfireIpcClient::connect(wayfire->socketPath().string(), loop);
        ASSERT_TRUE(connected) << connected.error();
        ipc = std::move(connected).value();

        const std::string bus = "unix:path=" + (wayfire->runtimeFolder() / "bus").string();
        busVariable = "DBUS_SESSION_BUS_ADDRESS=" + bus;
        ASSERT_TRUE(wayfire->startClient({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return testing::acceptsConnections((wayfire->runtimeFolder() / "bus").string()); }));
        ASSERT_TRUE(wayfire->startClient(testing::footWindow(), whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return focusedView().has_value(); }, 10s)) << "foot opened no window";
        footId = *focusedView();
    }

    void TearDown() override {
        ipc.reset();
        wayfire.reset();
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    std::optional<std::uint64_t> focusedView() {
        const auto focused = ipc->call("window-rules/get-focused-view");
        if (!focused || !focused->contains("info") || (*focused)["info"].is_null()) return std::nullopt;
        return (*focused)["info"]["id"].get<std::uint64_t>();
    }

    // The views and their frames on the desktop, as the program reads them.
    std::vector<WayfireView> views() {
        const auto outputs = ipc->call("window-rules/list-outputs");
        const auto list = ipc->call("window-rules/list-views");
        if (!outputs || !list) return {};
        return windowsInFocusOrder(*list, outputsFrom(*outputs));
    }
    std::optional<Frame> frameOf(const std::function<bool(const WayfireView&)>& matches) {
        for (const WayfireView& view : views()) {
            if (matches(view)) return view.frame;
        }
        return std::nullopt;
    }
    std::optional<Frame> footFrame() {
        return frameOf([&](const WayfireView& v) { return v.info.window.id == footId; });
    }
    std::optional<Frame> appFrame(const std::string& appId) {
        return frameOf([&](const WayfireView& v) { return v.info.appId == appId; });
    }
    bool footLandsOn(const Frame& expected) {
        return eventually([&] { return footFrame() == expected; }, 3s);
    }

    void writeConfig(const std::string& text) { wayfire->session().writeConfig(text); }

    void type(const Key& key) {
        std::string whyNot;
        ASSERT_TRUE(wayfire->press(key.modifiers, key.keysym, key.code, whyNot)) << whyNot;
    }

    // Starts the program and waits until it works with Wayfire and a shortcut of `key` moves foot to `expected`:
    // the program binds its keys shortly after it starts.
    void startQorlUntil(const Key& key, const Frame& expected) {
        std::string whyNot;
        qorl = wayfire->startClient({QORL_PROGRAM}, whyNot, {busVariable});
        ASSERT_TRUE(qorl) << whyNot;
        ASSERT_TRUE(eventually([&] { return output().find("qorl: working with Wayfire") != std::string::npos; }, 10s))
            << "the program said:\n" << output();
        pressUntil(key, expected);
    }

    // Presses until the focused foot lands on `expected`, for keys the program is about to bind.
    void pressUntil(const Key& key, const Frame& expected) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            type(key);
            if (eventually([&] { return footFrame() == expected; }, 500ms)) return;
        }
        FAIL() << "foot is at " << *footFrame() << " instead of " << expected << "; the program said:\n" << output();
    }

    // Opens foot under another app id, and waits until Wayfire has its window.
    void openFoot(const std::string& appId) {
        std::string whyNot;
        ASSERT_TRUE(wayfire->startClient(testing::footWindow(appId), whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return appFrame(appId).has_value(); }, 10s)) << "foot opened no " << appId;
    }

    std::string output() const { return wayfire->session().output(QORL_PROGRAM); }

    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessWayfire> wayfire;
    std::unique_ptr<WayfireIpcClient> ipc;
    std::string busVariable;
    std::uint64_t footId = 0;
    std::optional<pid_t> qorl;
};

TEST_F(WayfireEndToEnd, TheDefaultShortcutsCycleAndCarryTheWindowToTheNextDisplay) {
    QORL_ASSERT_STEP(startQorlUntil(kCtrlSuperU, kFirst));
    EXPECT_NE(output().find("qorl: working with Wayfire through its socket " + wayfire->socketPath().string()),
              std::string::npos)
        << output();
    const Frame topLeft{0, 0, 640, 400}, topRight{640, 0, 640, 400};
    type(kCtrlSuperUp);
    EXPECT_TRUE(footLandsOn(topLeft)) << "foot is at " << *footFrame();
    type(kCtrlSuperUp);
    EXPECT_TRUE(footLandsOn(topRight)) << "foot is at " << *footFrame();
    type(kCtrlSuperRight);
    const Frame there = testing::carriedOnDesktop(topRight, kFirst, kSecond, kFirst.height);
    EXPECT_TRUE(footLandsOn(there)) << "foot is at " << *footFrame() << " instead of " << there;
    // Wayfire leaves no view focused after a move onto another output: the program focuses it again.
    EXPECT_EQ(focusedView(), footId);
}

TEST_F(WayfireEndToEnd, ASavedConfigRebindsTheKeys) {
    writeConfig(R"({"shortcuts": [{"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
                                  {"keys": "ctrl+cmd+right", "action": {"type": "half", "side": "right"}}]})");
    QORL_ASSERT_STEP(startQorlUntil(kCtrlSuperLeft, kLeftHalf));
    writeConfig(R"({"shortcuts": [{"keys": "alt+cmd+left", "action": {"type": "half", "side": "right"}}]})");
    QORL_ASSERT_STEP(pressUntil(kAltSuperLeft, kRightHalf));
    // The old keys do nothing now.
    type(kCtrlSuperLeft);
    EXPECT_FALSE(footLandsOn(kLeftHalf)) << "an old binding is still there";
}

constexpr const char* kAppPlaces = R"({"shortcuts": [
  {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
  {"keys": "ctrl+cmd+r", "action": {"type": "restore"}}],
 "apps": [{"app": "org.quoril.Chat.desktop", "action": {"type": "half", "side": "right"}}],
 "layouts": [{"name": "coding", "keys": "ctrl+alt+1", "places": [
   {"app": "org.quoril.editor", "action": {"type": "half", "side": "left"}},
   {"app": "org.quoril.Term", "action": {"type": "quarter", "corner": "topRight"}},
   {"app": "foot", "action": {"type": "quarter", "corner": "bottomRight"}}]}]})";

TEST_F(WayfireEndToEnd, ARuleTakesANewWindowOfItsAppToItsPlace) {
    writeConfig(kAppPlaces);
    QORL_ASSERT_STEP(startQorlUntil(kCtrlSuperLeft, kLeftHalf));
    QORL_ASSERT_STEP(openFoot("org.quoril.chat"));
    EXPECT_TRUE(eventually([&] { return appFrame("org.quoril.chat") == kRightHalf; }, 3s))
        << "the new window is at " << *appFrame("org.quoril.chat");
    EXPECT_EQ(footFrame(), kLeftHalf) << "the window of another app moved";
}

TEST_F(WayfireEndToEnd, ALayoutsKeyPlacesTheWindowsOfThreeAppsAndRestoreReturnsOne) {
    writeConfig(kAppPlaces);
    const Frame start{100, 100, 500, 300};
    ASSERT_TRUE(ipc->call("window-rules/configure-view",
                          {{"id", footId}, {"geometry", {{"x", 100}, {"y", 100}, {"width", 500}, {"height", 300}}}}));
    ASSERT_TRUE(footLandsOn(start));
    std::string whyNot;
    qorl = wayfire->startClient({QORL_PROGRAM}, whyNot, {busVariable});
    ASSERT_TRUE(qorl) << whyNot;
    QORL_ASSERT_STEP(openFoot("org.quoril.Editor"));
    QORL_ASSERT_STEP(openFoot("org.quoril.Term"));
    ASSERT_TRUE(ipc->call("window-rules/focus-view", {{"id", footId}}));
    const Frame topRight{640, 0, 640, 400};
    const Frame bottomRight{640, 400, 640, 400};
    QORL_ASSERT_STEP(pressUntil(kCtrlAlt1, bottomRight));
    EXPECT_TRUE(eventually([&] {
        return appFrame("org.quoril.Editor") == kLeftHalf && appFrame("org.quoril.Term") == topRight;
    }, 3s)) << "editor at " << *appFrame("org.quoril.Editor") << ", terminal at " << *appFrame("org.quoril.Term")
            << "; the program said:\n" << output();
    ASSERT_TRUE(eventually([&] { return focusedView() == footId; }));
    type(kCtrlSuperR);
    EXPECT_TRUE(footLandsOn(start)) << "foot is at " << *footFrame();
}

TEST_F(WayfireEndToEnd, RunMovesTheFocusedWindowThroughTheRunningProgram) {
    QORL_ASSERT_STEP(startQorlUntil(kCtrlSuperU, kFirst));
    std::string whyNot;
    ASSERT_TRUE(wayfire->session().run({QORL_PROGRAM, "run", "half", "left"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(footLandsOn(kLeftHalf)) << "foot is at " << *footFrame();
}

TEST_F(WayfireEndToEnd, QuittingLeavesNoBindingAndWayfiresOwnOfTheSameKeysWorks) {
    QORL_ASSERT_STEP(startQorlUntil(kCtrlSuperU, kFirst));
    ::kill(*qorl, SIGTERM);
    const auto status = wayfire->session().statusWithin(*qorl, 5);
    ASSERT_TRUE(status) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    // Wayfire's own binding of the program's keys, moving foot somewhere no shortcut of the program would.
    const Frame own{100, 100, 300, 200};
    ASSERT_TRUE(ipc->call("command/register-binding",
                          {{"binding", "<super> <ctrl> KEY_U"},
                           {"call-method", "window-rules/configure-view"},
                           {"call-data", {{"id", footId}, {"geometry", {{"x", 100}, {"y", 100}, {"width", 300},
                                                                        {"height", 200}}}}}}));
    type(kCtrlSuperU);
    EXPECT_TRUE(footLandsOn(own)) << "foot is at " << *footFrame();
    eventually([] { return false; }, 300ms);
    EXPECT_EQ(footFrame(), own) << "a binding of the program's outlived it";
}

TEST_F(WayfireEndToEnd, TheProgramEndsWhenWayfireDoes) {
    QORL_ASSERT_STEP(startQorlUntil(kCtrlSuperU, kFirst));
    ipc.reset();
    ASSERT_TRUE(wayfire->endWayfire());
    const auto status = wayfire->session().statusWithin(*qorl, 5);
    ASSERT_TRUE(status) << "qorl kept running without its compositor";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_NE(output().find("qorl: Wayfire has ended; quitting"), std::string::npos) << output();
}

}  // namespace
}  // namespace qorl::wayfire
