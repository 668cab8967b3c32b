// The whole program on a real headless KWin, started as a user starts it (`qorl`), with a Qt window of
// the tests' own and KDE's shortcut service: shortcuts invoked through that service move the window inside
// the work area, cycles go on, restore returns, a command acts through a one-shot script, a saved config
// replaces the script and frees the keys it no longer has, a key another component owns or shares is
// reported (in the log and the tray menu), the next screen is reached on two outputs, a move is answered
// with the frame a minimum size left, a maximized window is placed too, quitting or KWin's end leave
// nothing behind (no keys held) and nothing hanging, the shortcuts come back when KWin does, the
// editor's recording takes them away while it lasts, a rule places a new window of its app (not its
// dialog), and a layout's key, command or tray menu item places the windows of several apps.
#include "actions/Frame.hpp"
#include "actions/WholePixels.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/XServer.hpp"
#include "tests/platform/kwin/HeadlessKWin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <filesystem>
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

// A half, a cycle, restore and the next screen on keys that KWin 5.27 and Plasma 6 leave free: Plasma 6
// itself holds Meta+Ctrl with the arrows (switching desktops).
constexpr const char* kKWinShortcuts = R"({"shortcuts": [
  {"keys": "ctrl+alt+cmd+left", "action": {"type": "half", "side": "left"}},
  {"keys": "ctrl+alt+cmd+up", "action": {"type": "cycle", "steps": [
    {"type": "quarter", "corner": "topLeft"}, {"type": "quarter", "corner": "topRight"}]}},
  {"keys": "ctrl+alt+cmd+down", "action": {"type": "restore"}},
  {"keys": "ctrl+alt+cmd+right", "action": {"type": "nextScreen"}}
]})";

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return testing::waitFor(done, timeout);
}

class KWinEndToEnd : public ::testing::Test {
protected:
    void startDesktop(int outputs, std::vector<std::string> window = {"qorl-test"}, bool xwayland = false) {
        std::string whyNot;
        kwin = testing::HeadlessKWin::start(outputs, whyNot, xwayland);
        if (!kwin) GTEST_SKIP() << whyNot;
        writeConfig(kKWinShortcuts);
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

    // A window's frame as KWin has it, by its caption.
    std::optional<Frame> frame(const std::string& caption = "qorl-test") {
        std::string whyNot;
        const auto value = kwin->evaluate(
            "var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption === '" + caption + "') {\n"
            "  var g = list[i].frameGeometry; result = {x: g.x, y: g.y, width: g.width, height: g.height}; }",
            whyNot);
        if (!value || value->empty() || *value == "null" || *value == "undefined") return std::nullopt;
        const auto r = nlohmann::json::parse(*value, nullptr, false);
        if (!r.is_object()) return std::nullopt;
        // KWin 6.7 keeps logical coordinates as floating point, a hair off the whole pixel at times.
        const auto read = [&](const char* key) { return std::round(r[key].get<double>() * 1000) / 1000; };
        return Frame{read("x"), read("y"), read("width"), read("height")};
    }

    // Opens a test window of the app and waits until KWin has it, titled `title` (and "`title` dialog").
    // With `x11`, the window is an X11 one, on KWin's Xwayland.
    void openApp(const std::string& appId, const std::string& title, bool dialog = false, bool x11 = false) {
        std::vector<std::string> command{QORL_TEST_WINDOW, "--app-id", appId};
        if (dialog) command.push_back("--dialog");
        command.push_back(title);
        std::string whyNot;
        const std::vector<std::string> environment =
            x11 ? std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + kwin->xDisplay()}
                : std::vector<std::string>{"QT_QPA_PLATFORM=wayland"};
        ASSERT_TRUE(kwin->session().start(command, whyNot, environment)) << whyNot;
        ASSERT_TRUE(eventually([&] { return frame(title) && (!dialog || frame(title + " dialog")); }, 10s))
            << title << " never appeared; KWin said:" << kwin->session().lastLines("kwin_wayland");
    }

    void activate(const std::string& caption) {
        std::string whyNot;
        ASSERT_TRUE(kwin->evaluate(
            "var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption === '" + caption + "') {\n"
            "  if (workspace.activeWindow !== undefined) workspace.activeWindow = list[i]; else workspace.activeClient = list[i]; }",
            whyNot))
            << whyNot;
        ASSERT_TRUE(eventually([&] { return activeCaption() == caption; })) << caption << " never took the focus";
    }

    bool landsOn(const std::string& caption, const Frame& expected) {
        return eventually([&] { return frame(caption) == expected; });
    }

    std::string where(const std::string& caption) { return ::testing::PrintToString(frame(caption)); }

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

    // Whether KDE's shortcut service would give the key (Qt's code) to another component.
    bool keyFree(int code) {
        std::string whyNot;
        const auto reply = kwin->busCall({"--dest=org.kde.kglobalaccel", "/kglobalaccel",
                                          "org.kde.KGlobalAccel.isGlobalShortcutAvailable", "int32:" + std::to_string(code),
                                          "string:another"},
                                         whyNot);
        return reply && reply->find("boolean true") != std::string::npos;
    }

    void invoke(const std::string& keys) {
        std::string whyNot;
        ASSERT_TRUE(kwin->busCall({"--dest=org.kde.kglobalaccel", "/component/kwin",
                                   "org.kde.kglobalaccel.Component.invokeShortcut", "string:Quoril: " + keys},
                                  whyNot))
            << whyNot;
    }

    void startQorl(const std::vector<std::string>& environment = {}, std::vector<std::string> command = {QORL_PROGRAM}) {
        std::string whyNot;
        qorl = kwin->session().start(command, whyNot, environment);
        ASSERT_TRUE(qorl) << whyNot;
        ASSERT_TRUE(eventually([&] { return registered("ctrl+alt+cmd+left") || registered("ctrl+alt+cmd+up"); }, 10s))
            << "no shortcut registered; the program said:\n"
            << kwin->session().output(command.front());
    }

    std::string said() { return kwin->session().output("qorl"); }
    std::string trayHostSaid() { return kwin->session().output("qorl_test_tray_host"); }

    // The tray menu's layout as the tray host's panel would read it (dbus-send's print of it); empty
    // until the program's icon has registered with the host.
    std::string trayMenu() {
        const std::string item = trayItem();
        if (item.empty()) return {};
        std::string whyNot;
        // A panel says the menu is about to show, which rebuilds it, then reads it.
        kwin->busCall({"--dest=" + item, "/MenuBar", "com.canonical.dbusmenu.AboutToShow", "int32:0"}, whyNot);
        const auto layout = kwin->busCall({"--dest=" + item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "int32:0",
                                           "int32:-1", "array:string:"},
                                          whyNot);
        return layout ? *layout : whyNot;
    }

    // The bus name of the program's icon as the tray host has it; empty until it has registered.
    std::string trayItem() {
        const std::string said = trayHostSaid();
        const auto at = said.find("item ");
        return at == std::string::npos ? std::string() : said.substr(at + 5, said.find('\n', at) - at - 5);
    }

    // Clicks the tray menu's item labelled `label` (before its keys, if it shows any), as a panel does; false
    // when the menu has no such item.
    bool clickMenuItem(const std::string& label) {
        const std::string menu = trayMenu();
        auto labelAt = menu.find("string \"" + label + "\"");
        if (labelAt == std::string::npos) labelAt = menu.find("string \"" + label + "\t");
        if (labelAt == std::string::npos) return false;
        const auto idAt = menu.rfind("int32 ", labelAt);
        if (idAt == std::string::npos) return false;
        const std::string id = menu.substr(idAt + 6, menu.find('\n', idAt) - idAt - 6);
        std::string whyNot;
        return kwin->busCall({"--dest=" + trayItem(), "/MenuBar", "com.canonical.dbusmenu.Event", "int32:" + id, "string:clicked",
                              "variant:int32:0", "uint32:0"},
                             whyNot)
            .has_value();
    }

    // The shortcuts' keys in the script the program has loaded into KWin.
    bool scriptHasShortcuts() {
        std::ifstream file(kwin->session().runtimeFolder() / "qorl-kwin-quoril.js");
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        return text.find("Meta+Ctrl+Alt+Left") != std::string::npos;
    }

    void typeOn(const std::string& display, const std::string& keys) {
        std::string whyNot;
        ASSERT_TRUE(kwin->session().run({"env", "DISPLAY=" + display, "xdotool", "key", keys}, 10, whyNot)) << whyNot;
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

    invoke("ctrl+alt+cmd+left");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    invoke("ctrl+alt+cmd+up");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 400})) << "the window is at " << *frame();
    invoke("ctrl+alt+cmd+up");
    EXPECT_TRUE(windowLandsOn({640, 0, 640, 400})) << "the cycle did not go on: " << *frame();
    invoke("ctrl+alt+cmd+down");
    EXPECT_TRUE(windowLandsOn(startFrame)) << "restore left the window at " << *frame();

    // A command has no press to ride on: a one-shot script reports the active window for it.
    std::string whyNot;
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "run", "half", "right"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(windowLandsOn({640, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    EXPECT_TRUE(eventually([&] { return !kwin->scriptLoaded("quoril-once"); })) << "the one-shot script stayed";
}

// KDE's shortcut service keeps the keys of an action that is gone from every other program until it is told
// to forget the action: the program does, for the shortcuts it no longer has and for all of them as it quits.
TEST_F(KWinEndToEnd, ASavedConfigReplacesTheScriptAndFreesTheOldKeysAndQuittingUnloadsItAndFreesTheRest) {
    constexpr int metaCtrlAltLeft = 0x10000000 | 0x04000000 | 0x08000000 | 0x01000012;
    constexpr int metaAltJ = 0x10000000 | 0x08000000 | 0x4A;
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(eventually([&] { return !keyFree(metaCtrlAltLeft); })) << said();

    writeConfig(R"({"shortcuts": [{"keys": "alt+cmd+j", "action": {"type": "half", "side": "right"}}]})");
    ASSERT_TRUE(eventually([&] { return registered("alt+cmd+j"); })) << said();
    EXPECT_TRUE(eventually([&] { return keyFree(metaCtrlAltLeft); })) << "the removed shortcut kept its keys";
    EXPECT_FALSE(keyFree(metaAltJ));
    // The old shortcut's action has gone with the old script: invoking it moves nothing.
    invoke("ctrl+alt+cmd+left");
    invoke("alt+cmd+j");
    EXPECT_TRUE(windowLandsOn({640, 0, 640, 800})) << "the window is at " << *frame();

    ASSERT_TRUE(kwin->scriptLoaded("quoril"));
    ::kill(*qorl, SIGTERM);
    const auto status = kwin->session().statusWithin(*qorl, 10);
    ASSERT_TRUE(status) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_FALSE(kwin->scriptLoaded("quoril"));
    EXPECT_TRUE(keyFree(metaAltJ)) << "quitting left the shortcut's keys taken; qorl said:\n" << said();
}

// Without a runtime folder the script goes into a folder made for the run, never to a name in the shared
// temporary folder, where another user may have put a link first; the folder goes when the program does.
TEST_F(KWinEndToEnd, WithoutARuntimeFolderTheScriptIsInAFolderOfTheRunsOwn) {
    namespace fs = std::filesystem;
    QORL_ASSERT_STEP(startDesktop(1));
    const fs::path shared = kwin->session().folder() / "tmp";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // The program's user's file, and another user's link to it at the script's old name.
    const fs::path victim = kwin->session().home() / "victim.js";
    std::ofstream(victim) << "precious";
    kwin->session().handOver(victim);
    fs::create_symlink(victim, shared / "qorl-kwin-quoril.js");

    ASSERT_NO_FATAL_FAILURE(startQorl({}, {"env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + shared.string(),
                                           "WAYLAND_DISPLAY=" + (kwin->session().runtimeFolder() / "wayland-kwin").string(),
                                           QORL_PROGRAM}));
    std::ifstream planted(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(planted), {}), "precious");
    EXPECT_EQ(fs::read_symlink(shared / "qorl-kwin-quoril.js"), victim);
    const auto runFolders = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(shared)) {
            if (entry.path().filename().string().starts_with("qorl-kwin-") && !entry.is_symlink()) found.push_back(entry.path());
        }
        return found;
    };
    const auto folders = runFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(fs::symlink_status(folders[0]).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folders[0] / "qorl-kwin-quoril.js"));

    ::kill(*qorl, SIGTERM);
    ASSERT_TRUE(kwin->session().statusWithin(*qorl, 10)) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(runFolders().empty()) << "the run's folder stayed";
}

TEST_F(KWinEndToEnd, AKeyAnotherComponentOwnsIsReportedAndTheOthersWork) {
    QORL_ASSERT_STEP(startDesktop(1));
    // Another script takes Meta+Ctrl+Alt+Left first, and keeps it.
    const auto other = kwin->session().folder() / "other.js";
    std::ofstream(other) << "registerShortcut('Another program', 'Another program', 'Meta+Ctrl+Alt+Left', function () {});\n";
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
        return said().find("qorl: could not take the shortcut 'ctrl+alt+cmd+left': another program already uses it") !=
               std::string::npos;
    })) << said();
    // The service is asked who has the keys, as it must be where it gives one key to two actions.
    EXPECT_NE(said().find("qorl: KDE's shortcut service gives Meta+Ctrl+Alt+Left to Another program (KWin)\n"),
              std::string::npos)
        << said();
    invoke("ctrl+alt+cmd+up");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 400})) << "the window is at " << *frame();
}

// KDE's shortcut service may give one key to two actions of one component instead of refusing the second:
// KWin 5.27 does so for its own Meta+Alt+Left, and Plasma 6 for Meta+Ctrl+Up and Meta+Ctrl+Right. The
// tray menu, read as a panel reads it, names the shortcut under its title.
TEST_F(KWinEndToEnd, AKeyKDEGivesToAnotherActionAsWellIsReportedAsRefusedInTheLogAndTheTrayMenu) {
    QORL_ASSERT_STEP(startDesktop(1));
    std::string whyNot;
    ASSERT_TRUE(kwin->session().start({QORL_TEST_TRAY_HOST}, whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] { return trayHostSaid().find("ready\n") != std::string::npos; })) << trayHostSaid();
    writeConfig(R"({"shortcuts": [{"keys": "alt+cmd+left", "action": {"type": "half", "side": "right"}},
                                  {"keys": "ctrl+alt+cmd+left", "action": {"type": "half", "side": "left"}}]})");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(registered("alt+cmd+left")) << "KDE's shortcut service refused the keys outright";
    EXPECT_TRUE(saidSoon("qorl: could not take the shortcut 'alt+cmd+left': another program already uses it")) << said();
    EXPECT_NE(said().find("qorl: KDE's shortcut service gives Meta+Alt+Left to Switch to Window to the Left (KWin)\n"),
              std::string::npos)
        << said();
    EXPECT_EQ(said().find("'ctrl+alt+cmd+left'"), std::string::npos) << said();

    const std::string notice = "The desktop refused Alt+Super+\u2190: change it in Edit Shortcuts\u2026";
    EXPECT_TRUE(eventually([&] { return trayMenu().find(notice) != std::string::npos; }))
        << "the tray menu:\n" << trayMenu() << "\ntray host: " << trayHostSaid() << "\nqorl said:\n" << said();
}

// A new Plasma 6 holds Ctrl+Super+Up and Ctrl+Super+Right itself, two of the default shortcuts' keys (KWin
// 5.27 none): whichever keys the desktop holds are named under the tray menu's title, and only those.
TEST_F(KWinEndToEnd, TheDefaultShortcutsWhoseKeysTheDesktopHoldsAreNamedInTheTrayMenu) {
    QORL_ASSERT_STEP(startDesktop(1));
    std::filesystem::remove(kwin->session().home() / ".config" / "qorl" / "config.json");
    std::string whyNot;
    ASSERT_TRUE(kwin->session().start({QORL_TEST_TRAY_HOST}, whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] { return trayHostSaid().find("ready\n") != std::string::npos; })) << trayHostSaid();
    struct Default {
        const char* keys;
        int code;  // Qt's
        const char* shown;
    };
    constexpr int meta = 0x10000000, ctrl = 0x04000000;
    const std::vector<Default> defaults{{"ctrl+cmd+u", meta | ctrl | 'U', "Ctrl+Super+U"},
                                        {"ctrl+cmd+up", meta | ctrl | 0x01000013, "Ctrl+Super+\u2191"},
                                        {"ctrl+cmd+right", meta | ctrl | 0x01000014, "Ctrl+Super+\u2192"}};
    std::vector<bool> held;
    for (const Default& d : defaults) held.push_back(!keyFree(d.code));

    qorl = kwin->session().start({QORL_PROGRAM}, whyNot);
    ASSERT_TRUE(qorl) << whyNot;
    ASSERT_TRUE(eventually([&] { return registered("ctrl+cmd+u") || registered("ctrl+cmd+up"); }, 10s)) << said();
    // The notice comes once the service has answered for every key, and the menu is there before it.
    const bool anyHeld = std::find(held.begin(), held.end(), true) != held.end();
    std::string notice;
    std::string menu;
    eventually([&] {
        menu = trayMenu();
        const auto at = menu.find("The desktop refused");
        notice = at == std::string::npos ? std::string() : menu.substr(at, menu.find('"', at) - at);
        return !notice.empty();
    }, anyHeld ? 10s : 3s);
    ASSERT_NE(menu.find("Quoril"), std::string::npos) << "no tray menu; tray host: " << trayHostSaid() << "\nqorl said:\n" << said();
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(notice.find(defaults[i].shown) != std::string::npos, static_cast<bool>(held[i]))
            << defaults[i].keys << (held[i] ? " is held by the desktop" : " is free") << "; the notice: " << notice
            << "\nqorl said:\n" << said();
    }
}

// KWin 5.27 holds a window to its minimum size; KWin 6 gives a script's frame as asked. Either way the
// program's answer to a move is the frame the window took: a cycle goes on from a step only when the window
// is where the program's answer to that step says, which it cannot tell by the frame alone when the step
// was not taken as asked. (The cycle's second step changes the window's size: KWin 5.27 carries out no move
// whose size it holds where it is.)
TEST_F(KWinEndToEnd, TheNextScreenIsReachedOnTwoOutputsAndAMoveIsAnsweredWithTheFrameAMinimumSizeLeft) {
    QORL_ASSERT_STEP(startDesktop(2, {"qorl-test", "700", "500"}));
    writeConfig(R"({"shortcuts": [
      {"keys": "ctrl+alt+cmd+left", "action": {"type": "half", "side": "left"}},
      {"keys": "ctrl+alt+cmd+up", "action": {"type": "cycle", "steps": [
        {"type": "quarter", "corner": "topLeft"}, {"type": "half", "side": "right"}]}},
      {"keys": "ctrl+alt+cmd+right", "action": {"type": "nextScreen"}}]})");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    std::string whyNot;
    const auto minimum = kwin->evaluate(
        "var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
        "for (var i = 0; i < list.length; ++i) if (list[i].caption === 'qorl-test') result = list[i].minSize;",
        whyNot);
    ASSERT_TRUE(minimum) << whyNot;
    const auto least = nlohmann::json::parse(*minimum);
    // The window's own minimum, or a little more where Qt counts its decorations in (Qt 6.8 gives 706).
    ASSERT_GE(least["width"].get<double>(), 700) << "KWin does not know the window's minimum size: " << *minimum;
    // A frame the window may take when asked for `width` by `height`: as asked, or held to its minimum size.
    const auto taken = [&](double asked, double actual, const char* side) {
        return actual == asked || actual == least[side].get<double>();
    };

    invoke("ctrl+alt+cmd+left");
    ASSERT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x == 0 && f->y == 0 && f->height == 800 && taken(640, f->width, "width");
    })) << "the window is at " << *frame() << "; qorl said:\n" << said();
    const Frame onFirst = *frame();
    invoke("ctrl+alt+cmd+right");
    EXPECT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x == 1280 && f->width == onFirst.width && f->height == onFirst.height;
    })) << "the window is at " << *frame() << "; qorl said:\n" << said();

    invoke("ctrl+alt+cmd+up");
    ASSERT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x == 1280 && f->y == 0 && taken(640, f->width, "width") && taken(400, f->height, "height");
    })) << "the window is at " << *frame();
    invoke("ctrl+alt+cmd+up");
    EXPECT_TRUE(eventually([&] {
        const auto f = frame();
        return f && f->x > 1280 && f->height == 800;
    })) << "the cycle started again at the top left quarter: the window is at " << *frame() << "; qorl said:\n"
        << said();
}

// Started again, as from the app grid or a launcher: the running copy's editor comes up and takes the focus, and
// the second process ends with success.
TEST_F(KWinEndToEnd, ASecondStartBringsUpTheRunningCopysEditorFocused) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    std::string whyNot;
    const auto second = kwin->session().start({QORL_PROGRAM}, whyNot);
    ASSERT_TRUE(second) << whyNot;
    const auto status = kwin->session().statusWithin(*second, 10);
    ASSERT_TRUE(status) << "a second copy kept running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "; " << said();
    EXPECT_TRUE(eventually([&] { return activeCaption() == "Quoril Shortcuts"; }, 10s))
        << "the active window is " << activeCaption().value_or("none") << "; qorl said:\n" << said();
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

    invoke("ctrl+alt+cmd+left");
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
    invoke("ctrl+alt+cmd+left");
    EXPECT_TRUE(windowLandsOn({0, 0, 640, 800})) << "the window is at " << *frame() << "; qorl said:\n" << said();
    ASSERT_TRUE(qorl);
    EXPECT_FALSE(kwin->session().statusWithin(*qorl, 0)) << "qorl ended; it said:\n" << said();
}

// The program's windows go to an X server of the test's own, where keys can be typed into the editor: KWin
// takes keys from no Wayland client, and KWin 6.7's Xwayland took none typed through XTest either.
TEST_F(KWinEndToEnd, TheEditorsRecordingTakesTheShortcutsAwayUntilItEnds) {
    QORL_ASSERT_STEP(startDesktop(1));
    auto x = testing::XServer::startXvfb(1024, 768);
    ASSERT_TRUE(x) << "Xvfb did not start";
    auto manager = testing::WindowManager::start("openbox", x->display());
    ASSERT_TRUE(manager) << "openbox did not start";
    ASSERT_NO_FATAL_FAILURE(startQorl({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x->display()}));
    ASSERT_TRUE(scriptHasShortcuts());
    std::string whyNot;
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "edit"}, 10, whyNot)) << whyNot;

    // The editor's first row's recorder has the keyboard once the window is up: a space starts the recording.
    EXPECT_TRUE(eventually([&] {
        typeOn(x->display(), "space");
        return eventually([&] { return !scriptHasShortcuts(); }, 500ms);
    }, 15s)) << "recording kept the shortcuts; qorl said:\n" << said();
    // Recorded, which ends the recording.
    ASSERT_NO_FATAL_FAILURE(typeOn(x->display(), "ctrl+super+Right"));
    EXPECT_TRUE(eventually([&] { return scriptHasShortcuts(); })) << "the shortcuts did not come back; qorl said:\n" << said();
}

// Rules place a new window of their app as it appears (a Wayland or an X11 one), on the output the rule
// names; the app's dialog is left where KWin put it, restore puts a placed window back, and a broken "apps"
// keeps the rules in force.
TEST_F(KWinEndToEnd, ARulePlacesANewWindowOfItsAppOnItsOutputAndLeavesItsDialogAlone) {
    QORL_ASSERT_STEP(startDesktop(2, {"qorl-test"}, true));
    writeConfig(R"({"shortcuts": [{"keys": "ctrl+alt+cmd+up", "action": {"type": "restore"}}],
      "apps": [{"app": "org.quoril.Chat", "action": {"type": "half", "side": "left"}},
               {"app": "org.quoril.Notes", "action": {"type": "quarter", "corner": "bottomLeft"}, "display": 2},
               {"app": "org.quoril.Web.desktop", "action": {"type": "half", "side": "right"}, "display": 2}]})");
    ASSERT_NO_FATAL_FAILURE(startQorl());

    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat", true));
    EXPECT_TRUE(landsOn("chat", {0, 0, 640, 800})) << "the window is at " << where("chat") << "; qorl said:\n" << said();
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Web", "web"));
    EXPECT_TRUE(landsOn("web", {1920, 0, 640, 800})) << "the window is at " << where("web") << "; qorl said:\n" << said();

    const auto dialog = frame("chat dialog");
    ASSERT_TRUE(dialog);
    // Asked 200 wide; Qt 6.11 counts its decorations in (206).
    EXPECT_LT(dialog->width, 300) << "the dialog was placed: " << *dialog;
    // The window that was open before the program started is no new window.
    EXPECT_EQ(frame(), startFrame);

    // Restore puts the placed window back where it appeared: in the size every test window opens with.
    ASSERT_TRUE(eventually([&] { return activeCaption() == "web"; })) << "the last window opened has no focus";
    invoke("ctrl+alt+cmd+up");
    EXPECT_TRUE(eventually([&] {
        const auto f = frame("web");
        return f && f->width == startFrame.width && f->height == startFrame.height;
    })) << "restore left the window at " << where("web") << "; qorl said:\n" << said();

    // An X11 app's window on KWin's Xwayland.
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Notes", "notes", false, true));
    EXPECT_TRUE(landsOn("notes", {1280, 400, 640, 400})) << "the window is at " << where("notes") << "; qorl said:\n" << said();

    // A mistake in the rules keeps the previous ones, with one line saying where the mistake is.
    writeConfig(R"({"shortcuts": [], "apps": {}})");
    EXPECT_TRUE(saidSoon("qorl: config reload failed, keeping previous config: 'apps' is {}, but it must be a list of "
                         "app places, each an object with an \"app\" and an \"action\"\n"))
        << said();
    // The rule names no output: the window takes the left half of the one KWin opened it on (KWin 6 opens it
    // beside the active window, on the second).
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat again"));
    EXPECT_TRUE(eventually([&] {
        const auto f = frame("chat again");
        return f == Frame{0, 0, 640, 800} || f == Frame{1280, 0, 640, 800};
    })) << "the window is at " << where("chat again") << "; qorl said:\n" << said();
}

// One key places the windows of three apps; restore then puts the focused one back where it appeared. The
// windows are listed with their app ids, and a command runs a layout by its name.
// KWin tells the windows and screens only when its script reports them: saving the open windows as a layout
// waits for that report, then writes the places they are on, and the saved layout puts them back.
TEST_F(KWinEndToEnd, TheOpenWindowsSavedAsALayoutComeBackWhenItRuns) {
    QORL_ASSERT_STEP(startDesktop(1));
    writeConfig(R"({"shortcuts": [], "layouts": [
        {"name": "coding", "keys": "ctrl+alt+cmd+up", "places": [
          {"app": "org.quoril.Editor", "action": {"type": "half", "side": "left"}},
          {"app": "org.quoril.Chat", "action": {"type": "quarter", "corner": "bottomRight"}}]}]})");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "editor"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat"));
    invoke("ctrl+alt+cmd+up");
    ASSERT_TRUE(landsOn("editor", {0, 0, 640, 800})) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    ASSERT_TRUE(landsOn("chat", {640, 400, 640, 400})) << "the chat is at " << where("chat");

    std::string whyNot;
    const auto saved = kwin->session().capture({QORL_PROGRAM, "layout", "save", "kept"}, 20, whyNot);
    ASSERT_TRUE(saved) << whyNot << "; qorl said:\n" << said();
    std::ifstream file(kwin->session().home() / ".config/qorl/config.json");
    const auto config = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(config.is_object());
    std::vector<std::string> places;
    for (const auto& layout : config.value("layouts", nlohmann::json::array())) {
        if (layout.value("name", "") != "kept") continue;
        // The fixture's own window, wherever KWin opened it, is saved too; these two are the ones placed.
        for (const auto& place : layout["places"]) {
            if (place.value("app", "").starts_with("org.quoril.")) places.push_back(place.value("app", "") + " " + place["action"].dump());
        }
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<std::string>{
                          R"(org.quoril.Chat {"corner":"bottomRight","type":"quarter"})",
                          R"(org.quoril.Editor {"side":"left","type":"half"})",
                      }))
        << *saved;

    // Scrambled, the windows come back with the saved layout.
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "run", "maximize"}, 10, whyNot)) << whyNot;
    // The layout runs once KWin has carried the scramble out, not while it still does.
    ASSERT_TRUE(landsOn("chat", {0, 0, 1280, 800})) << "the chat is at " << where("chat");
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "layout", "kept"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(landsOn("editor", {0, 0, 640, 800})) << "the editor is at " << where("editor");
    EXPECT_TRUE(landsOn("chat", {640, 400, 640, 400})) << "the chat is at " << where("chat");
}

TEST_F(KWinEndToEnd, ALayoutsKeyPlacesThreeAppsWindowsRestoreReturnsAndCommandsListAndRunLayouts) {
    QORL_ASSERT_STEP(startDesktop(1));
    std::string whyNot;
    ASSERT_TRUE(kwin->session().start({QORL_TEST_TRAY_HOST}, whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] { return trayHostSaid().find("ready\n") != std::string::npos; })) << trayHostSaid();
    writeConfig(R"({"shortcuts": [{"keys": "ctrl+alt+cmd+down", "action": {"type": "restore"}}],
      "layouts": [
        {"name": "coding", "keys": "ctrl+alt+cmd+up", "places": [
          {"app": "org.quoril.Editor", "action": {"type": "half", "side": "left"}},
          {"app": "org.quoril.Terminal", "action": {"type": "quarter", "corner": "topRight"}},
          {"app": "org.quoril.Chat", "action": {"type": "quarter", "corner": "bottomRight"}},
          {"app": "org.quoril.Mail", "action": {"type": "maximize"}}]},
        {"name": "reading", "keys": "ctrl+alt+cmd+right", "places": [
          {"app": "org.quoril.Editor", "action": {"type": "half", "side": "right"}},
          {"app": "org.quoril.Editor", "action": {"type": "quarter", "corner": "bottomLeft"}},
          {"app": "org.quoril.Notes", "action": {"type": "quarter", "corner": "topRight"}, "launch": true}]}]})");
    // The notes app is not running; its desktop entry starts it.
    const std::filesystem::path entries = kwin->session().home() / ".local" / "share" / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.quoril.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nExec=env QT_QPA_PLATFORM=wayland " << QORL_TEST_WINDOW
        << " --app-id org.quoril.Notes notes\n";
    kwin->session().handOver(kwin->session().home() / ".local");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    // The editor has two windows: a layout that lists it once places the one focused last.
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "older editor"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "editor"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Terminal", "terminal"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat"));
    ASSERT_NO_FATAL_FAILURE(activate("older editor"));
    ASSERT_NO_FATAL_FAILURE(activate("editor"));
    ASSERT_NO_FATAL_FAILURE(activate("chat"));
    // KWin 6.7 may still move a window it has just opened: what restore goes back to is where it rests.
    const auto resting = [&](const std::string& caption) {
        std::optional<Frame> last = frame(caption);
        eventually([&] {
            eventually([] { return false; }, 300ms);
            const auto now = frame(caption);
            const bool still = now == last;
            last = now;
            return still;
        });
        return *last;
    };
    const Frame chatFirst = resting("chat");
    const Frame olderEditorFirst = resting("older editor");

    invoke("ctrl+alt+cmd+up");
    EXPECT_TRUE(landsOn("editor", {0, 0, 640, 800})) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    EXPECT_TRUE(landsOn("terminal", {640, 0, 640, 400})) << "the terminal is at " << where("terminal");
    EXPECT_TRUE(landsOn("chat", {640, 400, 640, 400})) << "the chat is at " << where("chat");
    EXPECT_TRUE(saidSoon("qorl: layout 'coding': no window of 'org.quoril.Mail' is open, so their places were skipped\n"))
        << said();
    EXPECT_EQ(frame("older editor"), olderEditorFirst);
    invoke("ctrl+alt+cmd+down");
    // Back where it rested, on whole pixels: KWin 6.7 centres a new window on fractions of a pixel.
    const Frame rested = WholePixels::snapped(chatFirst);
    EXPECT_TRUE(landsOn("chat", rested)) << "restore left the chat at " << where("chat") << ", not at " << rested
                                          << "; qorl said:\n" << said();
    EXPECT_EQ(frame("editor"), (Frame{0, 0, 640, 800}));

    const auto listed = kwin->session().capture({QORL_PROGRAM, "windows"}, 10, whyNot);
    ASSERT_TRUE(listed) << whyNot;
    for (const char* line : {"org.quoril.Editor", "org.quoril.Terminal", "org.quoril.Chat"}) {
        EXPECT_NE(listed->find(line), std::string::npos) << line << " is not listed:\n" << *listed;
    }
    EXPECT_NE(listed->find("editor"), std::string::npos) << *listed;

    // Listed twice, the app's two windows focused last are placed; an app not running is started and placed.
    ASSERT_TRUE(kwin->session().run({QORL_PROGRAM, "layout", "reading"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(landsOn("editor", {640, 0, 640, 800})) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    EXPECT_TRUE(landsOn("older editor", {0, 400, 640, 400})) << "the older editor is at " << where("older editor");
    EXPECT_TRUE(eventually([&] { return frame("notes") == Frame{640, 0, 640, 400}; }, 10s))
        << "the notes window is at " << where("notes") << "; qorl said:\n" << said();
    // The tray menu lists the layouts and runs one as its keys do.
    ASSERT_TRUE(eventually([&] { return clickMenuItem("coding"); })) << "no layout in the tray menu:\n" << trayMenu();
    EXPECT_TRUE(landsOn("editor", {0, 0, 640, 800})) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
}

}  // namespace
}  // namespace qorl
