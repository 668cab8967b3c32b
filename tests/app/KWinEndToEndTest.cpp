// The whole program on a real headless KWin, started as a user starts it (`qorl`), with a Qt window of
// the tests' own and KDE's shortcut service: shortcuts invoked through that service move the window inside
// the work area, cycles go on, restore returns, a command acts through a one-shot script, a saved config
// replaces the script, a key another component owns is reported, the next screen is reached on two
// outputs, a minimum size holds, a maximized window is placed too, quitting or KWin's end leave nothing
// behind and nothing hanging, the shortcuts come back when KWin does, and the editor's recording takes them
// away while it lasts.
#include "actions/Frame.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/app/CompositorShortcuts.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/kwin/HeadlessKWin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return testing::waitFor(done, timeout);
}

class KWinEndToEnd : public ::testing::Test {
protected:
    void startDesktop(int outputs, std::vector<std::string> window = {"qorl-test"}, bool xwayland = false) {
        std::string whyNot;
        kwin = testing::HeadlessKWin::start(outputs, whyNot, xwayland);
        if (!kwin) GTEST_SKIP() << whyNot;
        writeConfig(testing::kCompositorShortcuts);
        ASSERT_NO_FATAL_FAILURE(openTestWindow(std::move(window)));
    }

    void openTestWindow(std::vector<std::string> window = {"qorl-test"}) {
        std::string whyNot;
        window.insert(window.begin(), QORL_TEST_WINDOW);
        ASSERT_TRUE(kwin->session().start(window, whyNot, {"QT_QPA_PLATFORM=wayland"})) << whyNot;
        ASSERT_TRUE(eventually([&] { return activeCaption() == "qorl-test"; }, 10s))
            << "the test window never became active; KWin said:" << kwin->session().lastLines("kwin_wayland");
        startFrame = *frame();
    }

    void TearDown() override { kwin.reset(); }

    void writeConfig(const std::string& text) { kwin->session().writeConfig(text); }

    std::optional<std::string> activeCaption() {
        std::string whyNot;
        const auto value = kwin->evaluate(
            "var w = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;\n"
            "result = w ? w.caption : null;",
            whyNot);
        if (!value || *value == "null") return std::nullopt;
        return nlohmann::json::parse(*value).get<std::string>();
    }

    // The test window's frame as KWin has it.
    std::optional<Frame> frame() {
        std::string whyNot;
        const auto value = kwin->evaluate(
            "var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption === 'qorl-test') {\n"
            "  var g = list[i].frameGeometry; result = {x: g.x, y: g.y, width: g.width, height: g.height}; }",
            whyNot);
        if (!value || *value == "null" || value->empty()) return std::nullopt;
        const auto r = nlohmann::json::parse(*value);
        return Frame{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(), r["height"].get<double>()};
    }

    void maximize() {
        std::string whyNot;
        ASSERT_TRUE(kwin->evaluate("var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
                                   "for (var i = 0; i < list.length; ++i)\n"
                                   "  if (list[i].caption === 'qorl-test') list[i].setMaximize(true, true);",
                                   whyNot))
            << whyNot;
    }

    bool windowLandsOn(const Frame& expected) {
        return eventually([&] { return frame() == expected; });
    }

    bool registered(const std::string& keys) {
        std::string whyNot;
        const std::string name = "Quoril: " + keys;
        const auto reply = kwin->busCall({"--dest=org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel.shortcut",
                                          "array:string:kwin," + name + ",KWin," + name},
                                         whyNot);
        return reply && reply->find("int32 ") != std::string::npos;
    }

    void invoke(const std::string& keys) {
        std::string whyNot;
        ASSERT_TRUE(kwin->busCall({"--dest=org.kde.kglobalaccel", "/component/kwin",
                                   "org.kde.kglobalaccel.Component.invokeShortcut", "string:Quoril: " + keys},
                                  whyNot))
            << whyNot;
    }

    void startQorl(const std::vector<std::string>& environment = {}) {
        std::string whyNot;
        qorl = kwin->session().start({QORL_PROGRAM}, whyNot, environment);
        ASSERT_TRUE(qorl) << whyNot;
        ASSERT_TRUE(eventually([&] { return registered("ctrl+cmd+left") || registered("ctrl+cmd+up"); }, 10s))
            << "no shortcut registered; the program said:\n"
            << kwin->session().output("qorl");
    }

    std::string said() { return kwin->session().output("qorl"); }

    // The shortcuts' keys in the script the program has loaded into KWin.
    bool scriptHasShortcuts() {
        std::ifstream file(kwin->session().runtimeFolder() / "qorl-kwin-quoril.js");
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        return text.find("Meta+Ctrl+Left") != std::string::npos;
    }

    // Types on KWin's Xwayland, where a client may: KWin takes keys from no Wayland client.
    void typeOnXwayland(const std::string& keys) {
        std::string whyNot;
        ASSERT_TRUE(kwin->session().run({"env", "DISPLAY=" + kwin->xDisplay(), "xdotool", "key", keys}, 10, whyNot)) << whyNot;
    }

    bool saidSoon(const std::string& line) {
        return eventually([&] { return said().find(line) != std::string::npos; });
    }

    std::unique_ptr<testing::HeadlessKWin> kwin;
    std::optional<pid_t> qorl;
    Frame startFrame;
};

TEST_F(KWinEndToEnd, ShortcutsPlaceTheWindowCyclesGoOnRestoreReturnsAndCommandsActToo) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    EXPECT_NE(said().find("qorl: working with KWin through the session bus"), std::string::npos) << said();

    invoke("ctrl+cmd+left");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    invoke("ctrl+cmd+up");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 400})) << "the window is at " << *frame();
    invoke("ctrl+cmd+up");
    EXPECT_TRUE(windowLandsOn({640, 0, 640, 400})) << "the cycle did not go on: " << *frame();
    invoke("ctrl+cmd+down");
    EXPECT_TRUE(windowLandsOn(startFrame)) << "restore left the window at " << *frame();

    // A command has no press to ride on: a one-shot script reports the active window for it.
    std::string whyNot;
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "run", "half", "right"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(windowLandsOn({640, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    EXPECT_TRUE(eventually([&] { return !kwin->scriptLoaded("quoril-once"); })) << "the one-shot script stayed";
}

TEST_F(KWinEndToEnd, ASavedConfigReplacesTheScriptAndQuittingUnloadsIt) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());

    writeConfig(R"({"shortcuts": [{"keys": "alt+cmd+left", "action": {"type": "half", "side": "right"}}]})");
    ASSERT_TRUE(eventually([&] { return registered("alt+cmd+left"); })) << said();
    // The old shortcut's action has gone with the old script: invoking it moves nothing.
    invoke("ctrl+cmd+left");
    invoke("alt+cmd+left");
    EXPECT_TRUE(windowLandsOn({640, 0, 640, 800})) << "the window is at " << *frame();

    ASSERT_TRUE(kwin->scriptLoaded("quoril"));
    ::kill(*qorl, SIGTERM);
    const auto status = kwin->session().statusWithin(*qorl, 10);
    ASSERT_TRUE(status) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_FALSE(kwin->scriptLoaded("quoril"));
}

TEST_F(KWinEndToEnd, AKeyAnotherComponentOwnsIsReportedAndTheOthersWork) {
    QORL_ASSERT_STEP(startDesktop(1));
    // Another script takes Meta+Ctrl+Left first, and keeps it.
    const auto other = kwin->session().folder() / "other.js";
    std::ofstream(other) << "registerShortcut('Another program', 'Another program', 'Meta+Ctrl+Left', function () {});\n";
    std::filesystem::permissions(other, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                            std::filesystem::perms::others_read);
    std::string whyNot;
    const auto loaded = kwin->busCall({"--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
                                       "string:" + other.string(), "string:another"},
                                      whyNot);
    ASSERT_TRUE(loaded) << whyNot;
    const std::string id = loaded->substr(loaded->find("int32 ") + 6, loaded->find('\n', loaded->find("int32 ")) - loaded->find("int32 ") - 6);
    ASSERT_TRUE(kwin->busCall({"--dest=org.kde.KWin", "/" + id, "org.kde.kwin.Script.run"}, whyNot) ||
                kwin->busCall({"--dest=org.kde.KWin", "/Scripting/Script" + id, "org.kde.kwin.Script.run"}, whyNot))
        << whyNot;

    ASSERT_NO_FATAL_FAILURE(startQorl());
    EXPECT_TRUE(eventually([&] {
        return said().find("qorl: could not take the shortcut 'ctrl+cmd+left': another program already uses it") !=
               std::string::npos;
    })) << said();
    invoke("ctrl+cmd+up");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 400})) << "the window is at " << *frame();
}

TEST_F(KWinEndToEnd, TheNextScreenIsReachedOnTwoOutputsAndAMinimumSizeHolds) {
    QORL_ASSERT_STEP(startDesktop(2, {"qorl-test", "700", "500"}));
    ASSERT_NO_FATAL_FAILURE(startQorl());

    invoke("ctrl+cmd+left");
    // Half of 1280 is less than the window's least width: KWin keeps it, against the left edge.
    ASSERT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x == 0 && f->width >= 700 && f->height == 800;
    })) << "the window is at " << *frame();
    const Frame onFirst = *frame();
    invoke("ctrl+cmd+right");
    EXPECT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x >= 1280 && f->width == onFirst.width && f->height == onFirst.height;
    })) << "the window is at " << *frame() << "; qorl said:\n" << said();
}

TEST_F(KWinEndToEnd, KWinsEndLeavesTheProgramRunningAndSayingSo) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(kwin->endKWin());
    // The program either waits for KWin, saying so, or ends with its Wayland connection; it never crashes.
    const auto status = kwin->session().statusWithin(*qorl, 5);
    if (status) {
        EXPECT_TRUE(WIFEXITED(*status)) << "qorl ended by signal " << WTERMSIG(*status);
    } else {
        EXPECT_NE(said().find("qorl: KWin has left the session bus"), std::string::npos) << said();
    }
}

TEST_F(KWinEndToEnd, AMaximizedWindowLeavesThatStateAndLands) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_NO_FATAL_FAILURE(maximize());
    ASSERT_TRUE(windowLandsOn({0, 0, 1280, 800})) << "KWin did not maximize the window: " << *frame();

    invoke("ctrl+cmd+left");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    // A window KWin still took for maximized would not grow again when asked to.
    ASSERT_NO_FATAL_FAILURE(maximize());
    EXPECT_TRUE(windowLandsOn({0, 0, 1280, 800})) << "the window kept its maximized state: " << *frame();
}

// Qt can take its windows over to a compositor that restarts, and KWin is restarted when it crashes: the
// program then finds KWin back on the bus. Here it runs without a display of its own, so that it outlives
// the first KWin whatever Qt's version.
TEST_F(KWinEndToEnd, TheShortcutsComeBackWhenKWinDoes) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl({"QT_QPA_PLATFORM=offscreen"}));
    ASSERT_TRUE(kwin->endKWin());
    ASSERT_TRUE(saidSoon("qorl: KWin has left the session bus")) << said();

    std::string whyNot;
    ASSERT_TRUE(kwin->startKWin(whyNot)) << whyNot;
    // The test's own scripts wait until the program's is in: on KWin 5.27, scripts loaded and unloaded by the
    // test while the program loads its own into a KWin just started were seen never to run.
    ASSERT_TRUE(eventually([&] { return kwin->scriptLoaded("quoril"); }, 15s)) << said();
    ASSERT_NO_FATAL_FAILURE(openTestWindow());
    invoke("ctrl+cmd+left");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    ASSERT_TRUE(qorl);
    EXPECT_FALSE(kwin->session().statusWithin(*qorl, 0)) << "qorl ended; it said:\n" << said();
}

// The program's windows go to KWin's Xwayland here, so that keys can be typed into the editor.
TEST_F(KWinEndToEnd, TheEditorsRecordingTakesTheShortcutsAwayUntilItEnds) {
    QORL_ASSERT_STEP(startDesktop(1, {"qorl-test"}, true));
    ASSERT_NO_FATAL_FAILURE(startQorl({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + kwin->xDisplay()}));
    ASSERT_TRUE(scriptHasShortcuts());
    std::string whyNot;
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "edit"}, 10, whyNot)) << whyNot;
    // KWin activates the new editor window; its first row's recorder has the keyboard.
    ASSERT_TRUE(eventually([&] {
        const auto caption = activeCaption();
        return caption && *caption != "qorl-test";
    }, 10s)) << "no editor window became active; qorl said:\n" << said();

    ASSERT_NO_FATAL_FAILURE(typeOnXwayland("space"));
    EXPECT_TRUE(eventually([&] { return !scriptHasShortcuts(); }))
        << "recording kept the shortcuts; qorl said:\n" << said();
    // Recorded, which ends the recording.
    ASSERT_NO_FATAL_FAILURE(typeOnXwayland("ctrl+super+Right"));
    EXPECT_TRUE(eventually([&] { return scriptHasShortcuts(); })) << "the shortcuts did not come back; qorl said:\n" << said();
}

}  // namespace
}  // namespace qorl
