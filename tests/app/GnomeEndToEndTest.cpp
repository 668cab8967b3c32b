// The whole program on a real headless GNOME Shell with its extension, started as a user starts it
// (`qorl`), with a Qt window of the tests' own: shortcut presses (typed through the extension's test entry
// point) move the window inside the work area, cycles go on, restore returns, a saved config regrabs, a
// key GNOME keeps is reported, the next monitor is reached on two monitors, the shortcuts come back after
// the extension is turned off and on and after the Shell restarts, and quitting releases them; the extension
// serves the program's qorl-tray alone, and one the Shell does not know yet is installed once; a rule places
// a new window of its app (not its dialog), and a layout's key or command places the windows of several apps;
// with no tray host the top bar shows the tray's menu, whose items run, and with one it does not.
#include "actions/Frame.hpp"
#include "app/MenuContent.hpp"
#include "config/ConfigParser.hpp"
#include "tests/app/CompositorShortcuts.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/gnome/HeadlessGnome.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qorl {

std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "(" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
}

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSuper = 0xffeb, kControl = 0xffe3;
constexpr std::uint32_t kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53, kDown = 0xff54, kPeriod = 0x2e, kQ = 0x71;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return testing::waitFor(done, timeout);
}

// A menu as one line per item, a submenu's items indented under it, so that a failure shows it whole; the
// title's version left out.
std::string itemLine(const std::string& label, const std::string& keys, bool enabled, bool checked) {
    std::string line = label.starts_with("Quoril ") && keys.empty() && !enabled ? "Quoril" : label;
    if (!keys.empty()) line += " [" + keys + "]";
    if (!enabled) line += " [disabled]";
    if (checked) line += " [checked]";
    return line;
}

void outline(const std::vector<testing::IndicatorItem>& items, const std::string& indent, std::vector<std::string>& lines) {
    for (const auto& item : items) {
        lines.push_back(indent + (item.separator ? "---" : itemLine(item.label, item.keys, item.enabled, item.checked)));
        outline(item.submenu, indent + "  ", lines);
    }
}

void outline(const std::vector<MenuItem>& items, const std::string& indent, std::vector<std::string>& lines) {
    for (const auto& item : items) {
        lines.push_back(indent + (item.separator ? "---" : itemLine(item.title, item.keysText, item.enabled(), item.checked)));
        outline(item.submenu, indent + "  ", lines);
    }
}

template <typename Items>
std::vector<std::string> outline(const Items& items) {
    std::vector<std::string> lines;
    outline(items, "", lines);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

class GnomeEndToEnd : public ::testing::Test {
protected:
    void startDesktop(int monitors, testing::ProgramExtension extension = testing::ProgramExtension::installed) {
        std::string whyNot;
        gnome = testing::HeadlessGnome::start(monitors, whyNot, extension);
        if (!gnome) GTEST_SKIP() << whyNot;
        writeConfig(testing::kCompositorShortcuts);
        ASSERT_NO_FATAL_FAILURE(openTestWindow());
        areas = gnome->workAreas();
        ASSERT_EQ(areas.size(), static_cast<std::size_t>(monitors));
    }

    void openTestWindow() {
        std::string whyNot;
        ASSERT_TRUE(gnome->session().start({QORL_TEST_WINDOW, "qorl-test"}, whyNot, {"QT_QPA_PLATFORM=wayland"})) << whyNot;
        ASSERT_TRUE(eventually(
            [&] {
                const auto w = gnome->window("qorl-test");
                if (w) gnome->testCall("Activate", {"qorl-test"}, whyNot);
                return w && w->shortcutsReachIt;
            },
            20s))
            << "the test window never took the focus with the Shell in its normal mode ("
            << gnome->testCall("ShellState", {}, whyNot).value_or(whyNot) << "); GNOME Shell said:"
            << gnome->session().lastLines("run-gnome-shell.sh");
        startFrame = *frame();
    }

    void TearDown() override { gnome.reset(); }

    void writeConfig(const std::string& text) { gnome->session().writeConfig(text); }

    std::optional<Frame> frame(const std::string& title = "qorl-test") {
        const auto w = gnome->window(title);
        return w ? std::optional<Frame>(w->frame) : std::nullopt;
    }

    // Opens a test window of the app with the test window's options and waits until the Shell has it, titled
    // `title` (and with "--dialog", "`title` dialog").
    void openApp(const std::string& appId, const std::string& title, const std::vector<std::string>& options = {}) {
        std::vector<std::string> command{QORL_TEST_WINDOW, "--app-id", appId};
        command.insert(command.end(), options.begin(), options.end());
        const bool dialog = std::find(options.begin(), options.end(), "--dialog") != options.end();
        command.push_back(title);
        std::string whyNot;
        ASSERT_TRUE(gnome->session().start(command, whyNot, {"QT_QPA_PLATFORM=wayland"})) << whyNot;
        ASSERT_TRUE(eventually([&] { return frame(title) && (!dialog || frame(title + " dialog")); }, 20s))
            << title << " never appeared; GNOME Shell said:" << gnome->session().lastLines("run-gnome-shell.sh");
    }

    // Waits until the window opened with "--undoes-first-resize" has gone back to its own size.
    bool wentBack(const std::string& title) {
        return eventually([&] {
            return gnome->session().output("qorl_test_window").find(title + " went back to its own size\n") != std::string::npos;
        });
    }

    bool landsOn(const std::string& title, const Frame& expected) {
        return eventually([&] { return frame(title) == expected; });
    }

    std::string where(const std::string& title) { return ::testing::PrintToString(frame(title)); }

    // Ends the Shell and starts it again, as logging in again does, then places the test window with a key.
    void restartShellAndPlaceTheWindow() {
        ASSERT_TRUE(gnome->endShell());
        std::string whyNot;
        ASSERT_TRUE(gnome->startShell(whyNot)) << whyNot;
        ASSERT_NO_FATAL_FAILURE(openTestWindow());
        EXPECT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << "the window is at " << *frame() << "; qorl said:\n"
                                                                         << said();
    }

    // Activates the window until the Shell has it focused in its normal mode, where shortcuts reach it.
    bool focus(const std::string& title) {
        std::string whyNot;
        return eventually([&] {
            gnome->testCall("Activate", {title}, whyNot);
            const auto w = gnome->window(title);
            return w && w->shortcutsReachIt;
        });
    }

    bool windowLandsOn(const Frame& expected) {
        return eventually([&] { return frame() == expected; });
    }

    // Presses the keys again and again until the window lands on `expected`: the first presses may come
    // before the program has taken its shortcuts.
    bool pressUntil(const std::vector<std::uint32_t>& keys, const Frame& expected) {
        return pressUntil(keys, "qorl-test", expected);
    }
    bool pressUntil(const std::vector<std::uint32_t>& keys, const std::string& title, const Frame& expected) {
        return eventually(
            [&] {
                gnome->press(keys);
                return eventually([&] { return frame(title) == expected; }, 500ms);
            },
            15s);
    }

    void startQorl(const std::vector<std::string>& environment = {}) {
        std::string whyNot;
        qorl = gnome->session().start({QORL_PROGRAM}, whyNot, environment);
        ASSERT_TRUE(qorl) << whyNot;
        ASSERT_TRUE(eventually([&] { return said().find("qorl: working with GNOME Shell") != std::string::npos; }, 10s))
            << said();
    }

    // Whether GNOME would give `accelerator` to a grab now; nothing when the tests' extension did not answer.
    std::optional<bool> grantable(const std::string& accelerator, std::string& whyNot) {
        const auto answer = gnome->testCall("CanGrab", {accelerator}, whyNot);
        if (!answer) return std::nullopt;
        return answer->find("true") != std::string::npos;
    }

    // Waits until the program holds `accelerator`: it has then told the extension its shortcuts, which is
    // also what makes the extension send it the windows that appear.
    bool holds(const std::string& accelerator) {
        std::string whyNot;
        return eventually([&] { return grantable(accelerator, whyNot) == false; });
    }

    std::string said() { return gnome->session().output("qorl"); }
    bool saidLine(const std::string& text) {
        return eventually([&] { return said().find(text) != std::string::npos; });
    }

    Frame leftHalf(std::size_t monitor = 0) const {
        const Frame& a = areas[monitor];
        return {a.x, a.y, a.width / 2, a.height};
    }
    Frame rightHalf(std::size_t monitor = 0) const {
        const Frame& a = areas[monitor];
        return {a.x + a.width / 2, a.y, a.width / 2, a.height};
    }

    // The tray menu the program builds of `config` on this desktop, which trusts it and needs nothing more.
    static std::vector<MenuItem> trayMenu(const std::string& config) {
        const auto parsed = ConfigParser::parse(config);
        EXPECT_TRUE(parsed) << config;
        MenuState state;
        state.trusted = true;
        // GNOME's extension lists the windows, so the program offers to save them.
        state.canSaveWindows = true;
        if (parsed) {
            state.shortcuts = parsed->shortcuts;
            state.layouts = parsed->layouts;
        }
        return MenuContent::build(state);
    }

    std::string trayHostSaid() { return gnome->session().output("qorl_test_tray_host"); }

    std::unique_ptr<testing::HeadlessGnome> gnome;
    std::optional<pid_t> qorl;
    Frame startFrame;
    std::vector<Frame> areas;
};

TEST_F(GnomeEndToEnd, ShortcutsPlaceTheWindowInTheWorkAreaCyclesGoOnRestoreReturnsAndCommandsActToo) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());

    EXPECT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << "the window is at " << *frame() << "; qorl said:\n" << said();
    const Frame area = areas[0];
    gnome->press({kSuper, kControl, kUp});
    EXPECT_TRUE(windowLandsOn({area.x, area.y, area.width / 2, area.height / 2})) << "the window is at " << *frame();
    gnome->press({kSuper, kControl, kUp});
    EXPECT_TRUE(windowLandsOn({area.x + area.width / 2, area.y, area.width / 2, area.height / 2}))
        << "the cycle did not go on: " << *frame();
    gnome->press({kSuper, kControl, kDown});
    EXPECT_TRUE(windowLandsOn(startFrame)) << "restore left the window at " << *frame();

    // A window GNOME maximized (Super+Up, its own shortcut) is taken out of maximized first. The first press
    // may come while GNOME still maximizes it.
    gnome->press({kSuper, kUp});
    ASSERT_TRUE(windowLandsOn(area)) << "GNOME did not maximize the window: " << *frame();
    EXPECT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << "the maximized window is at " << *frame() << "; qorl said:\n"
                                                                  << said();

    // A command asks the extension for the focused window itself.
    std::string whyNot;
    ASSERT_TRUE(gnome->session().run({QORL_PROGRAM, "run", "half", "right"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(windowLandsOn(rightHalf())) << "the window is at " << *frame() << "; qorl said:\n" << said();
}

TEST_F(GnomeEndToEnd, ASavedConfigRegrabsAKeyGnomeKeepsIsReportedAndQuittingReleasesTheKeys) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << said();

    // Super+Left is GNOME's own (half of the screen the Shell's way): it cannot be taken.
    writeConfig(R"({"shortcuts": [{"keys": "ctrl+cmd+.", "action": {"type": "half", "side": "right"}},
                                  {"keys": "cmd+left", "action": {"type": "maximize"}}]})");
    EXPECT_TRUE(saidLine("qorl: could not take the shortcut 'cmd+left': another program already uses it")) << said();
    EXPECT_TRUE(pressUntil({kSuper, kControl, kPeriod}, rightHalf())) << "the window is at " << *frame() << "; qorl said:\n" << said();
    // The old shortcut was released with the old config.
    gnome->press({kSuper, kControl, kLeft});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(frame(), rightHalf());

    ::kill(*qorl, SIGTERM);
    const auto status = gnome->session().statusWithin(*qorl, 10);
    ASSERT_TRUE(status) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    // With the program gone, the extension has let its keys go: another grab of them is granted.
    gnome->press({kSuper, kControl, kLeft});
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(frame(), rightHalf());
    std::string whyNot;
    EXPECT_EQ(grantable("<Super><Control>period", whyNot), true) << whyNot;
}

// Started again, as from the app grid: the running copy's editor comes up and takes the focus, and the second
// process ends with success.
TEST_F(GnomeEndToEnd, ASecondStartBringsUpTheRunningCopysEditorFocused) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    std::string whyNot;
    const auto second = gnome->session().start({QORL_PROGRAM}, whyNot);
    ASSERT_TRUE(second) << whyNot;
    const auto status = gnome->session().statusWithin(*second, 10);
    ASSERT_TRUE(status) << "a second copy kept running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "; " << said();
    EXPECT_TRUE(eventually([&] {
        const auto editor = gnome->window("Quoril Shortcuts");
        return editor && editor->focused;
    }, 20s)) << "the running copy's editor did not come up focused; qorl said:\n" << said();
}

TEST_F(GnomeEndToEnd, TheNextMonitorIsReachedOnTwoMonitors) {
    QORL_ASSERT_STEP(startDesktop(2));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << said();
    gnome->press({kSuper, kControl, kRight});
    const Frame other = areas[1];
    EXPECT_TRUE(windowLandsOn({other.x, other.y, other.width / 2, other.height}))
        << "the window is at " << *frame() << "; the monitors' work areas start at " << areas[0] << " and " << other
        << "; qorl said:\n" << said();
}

TEST_F(GnomeEndToEnd, TheShortcutsComeBackWhenTheExtensionIsTurnedOnAgain) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << said();

    ASSERT_TRUE(eventually([&] { return gnome->indicator().has_value(); })) << "no menu in the top bar; qorl said:\n" << said();
    ASSERT_TRUE(gnome->setExtensionEnabled(false));
    EXPECT_TRUE(saidLine("qorl: the GNOME Shell extension qorl@quoril.org was turned off")) << said();
    EXPECT_FALSE(gnome->indicator()) << "the menu outlived the extension";
    // A command finds no extension to ask: a line, and no hang.
    std::string whyNot;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(gnome->session().run({QORL_PROGRAM, "run", "half", "right"}, 10, whyNot)) << whyNot;
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_TRUE(saidLine("qorl: the GNOME Shell extension did not answer Context")) << said();

    ASSERT_TRUE(gnome->setExtensionEnabled(true));
    EXPECT_TRUE(eventually([&] { return frame() == leftHalf(); })) << "the window moved while the extension was off";
    EXPECT_TRUE(pressUntil({kSuper, kControl, kUp}, Frame{areas[0].x, areas[0].y, areas[0].width / 2, areas[0].height / 2}))
        << "the window is at " << *frame() << "; qorl said:\n" << said();
    EXPECT_TRUE(eventually([&] { return gnome->indicator().has_value(); })) << "the menu did not come back";
    EXPECT_EQ(gnome->session().statusWithin(*qorl, 0), std::nullopt) << "qorl ended";
}

// GNOME Shell is restarted when it crashes, and Qt can take its windows over to a compositor that
// restarts: the program then finds the extension back. Here it runs without a display of its own, so that
// it outlives the first Shell whatever Qt's version.
TEST_F(GnomeEndToEnd, TheShortcutsComeBackWhenGnomeShellRestarts) {
    QORL_ASSERT_STEP(startDesktop(1));
    ASSERT_NO_FATAL_FAILURE(startQorl({"QT_QPA_PLATFORM=offscreen"}));
    ASSERT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << said();

    ASSERT_TRUE(gnome->endShell());
    ASSERT_TRUE(saidLine("qorl: GNOME Shell has left the session bus")) << said();
    std::string whyNot;
    ASSERT_TRUE(gnome->startShell(whyNot)) << whyNot;
    ASSERT_NO_FATAL_FAILURE(openTestWindow());
    EXPECT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf()))
        << "the window is at " << *frame() << "; qorl said:\n" << said();
    EXPECT_EQ(gnome->session().statusWithin(*qorl, 0), std::nullopt) << "qorl ended; it said:\n" << said();
}

// Any program of the session may take the program's name on the bus while Quoril is not running; the
// extension serves only the process running the program's qorl-tray, and serves it after such a one.
TEST_F(GnomeEndToEnd, ANameOwnerThatIsNotQorlTrayIsRefusedAndQorlTrayIsServedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1));
    // python3 takes the name and asks what the program asks (the system's python3, which has gi).
    const std::string impostor = R"(
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
owned, = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
                       GLib.Variant('(su)', ('org.quoril.Qorl', 4)), None, Gio.DBusCallFlags.NONE, -1).unpack()
print('owner' if owned == 1 else 'not the owner')
for method, arguments in (('Version', None), ('SetShortcuts', GLib.Variant('(as)', (['<Super><Control>Left'],))),
                          ('SetMenu', GLib.Variant('(s)', ('{"generation": 1, "items": []}',)))):
    try:
        bus.call_sync('org.gnome.Shell', '/org/quoril/Qorl/Gnome', 'org.quoril.Qorl.Gnome1', method, arguments, None,
                      Gio.DBusCallFlags.NONE, 5000)
        print(method, 'served')
    except GLib.Error as e:
        print(method, 'refused:', Gio.DBusError.get_remote_error(e))
)";
    std::string whyNot;
    const auto answers = gnome->session().capture({"/usr/bin/python3", "-c", impostor}, 20, whyNot);
    ASSERT_TRUE(answers) << whyNot;
    EXPECT_EQ(*answers, "owner\n"
                        "Version refused: org.freedesktop.DBus.Error.AccessDenied\n"
                        "SetShortcuts refused: org.freedesktop.DBus.Error.AccessDenied\n"
                        "SetMenu refused: org.freedesktop.DBus.Error.AccessDenied\n");
    EXPECT_EQ(grantable("<Super><Control>Left", whyNot), true) << "the keys were grabbed for another program " << whyNot;
    EXPECT_FALSE(gnome->indicator()) << "the top bar shows another program's menu";

    ASSERT_NO_FATAL_FAILURE(startQorl());
    EXPECT_TRUE(pressUntil({kSuper, kControl, kLeft}, leftHalf())) << "the window is at " << *frame() << "; qorl said:\n" << said();
}

// Until the user logs in again, GNOME Shell does not know an extension installed while it runs: the program
// installs it, naming its own qorl-tray, and leaves the files alone as it asks the Shell again and again.
TEST_F(GnomeEndToEnd, AnExtensionTheShellDoesNotKnowYetIsInstalledOnceNotAtEachRetry) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1, testing::ProgramExtension::missing));
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(saidLine("qorl: installed Quoril's GNOME Shell extension into")) << said();
    const std::filesystem::path script =
        gnome->session().home() / ".local/share/gnome-shell/extensions/qorl@quoril.org/extension.js";
    std::stringstream text;
    text << std::ifstream(script).rdbuf();
    const std::string tray = (std::filesystem::path(QORL_PROGRAM).parent_path() / "qorl-tray").string();
    EXPECT_NE(text.str().find("const QUORIL_TRAY = \"" + tray + "\";"), std::string::npos);

    const auto written = std::filesystem::last_write_time(script);
    // Three of the program's retries, one every 2 s.
    std::this_thread::sleep_for(7s);
    EXPECT_EQ(std::filesystem::last_write_time(script), written) << "the extension was written again; qorl said:\n" << said();
    EXPECT_EQ(gnome->session().statusWithin(*qorl, 0), std::nullopt) << "qorl ended; it said:\n" << said();
}

// An extension installed by another copy of the program serves that copy alone: qorl installs its own into
// the user's folder and says to log in again; once the Shell has started again, qorl works.
TEST_F(GnomeEndToEnd, AnExtensionOfAnotherCopyIsReplacedAndServesThisOneAfterTheShellRestarts) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1, testing::ProgramExtension::anotherCopys));
    ASSERT_NO_FATAL_FAILURE(startQorl({"QT_QPA_PLATFORM=offscreen"}));
    EXPECT_TRUE(saidLine("qorl: the GNOME Shell extension qorl@quoril.org serves another copy of Quoril (Only "
                         "/opt/another/qorl-tray, owning org.quoril.Qorl, may call this); installed this one's into"))
        << said();

    ASSERT_NO_FATAL_FAILURE(restartShellAndPlaceTheWindow());
}

// After an update the Shell runs the extension of the version before until the user logs in again: qorl
// installs its own into the user's folder and says so; once the Shell has started again, qorl works, its menu
// in the top bar too.
TEST_F(GnomeEndToEnd, AnExtensionOfTheVersionBeforeIsReplacedAndServesThisOneAfterTheShellRestarts) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(1, testing::ProgramExtension::olderVersion));
    ASSERT_NO_FATAL_FAILURE(startQorl({"QT_QPA_PLATFORM=offscreen"}));
    EXPECT_TRUE(saidLine("qorl: the GNOME Shell extension qorl@quoril.org speaks version 2 of its interface and this "
                         "program version 3; installed this one's into"))
        << said();

    ASSERT_NO_FATAL_FAILURE(restartShellAndPlaceTheWindow());
    EXPECT_TRUE(eventually([&] { return gnome->indicator().has_value(); })) << "no menu in the top bar; qorl said:\n" << said();
}

// Rules place a new window of their app as it appears, on the monitor the rule names, even one whose
// client goes back to its old size once after the move; the app's dialog is left where the Shell put it,
// restore puts a placed window back, a key moves a window just opened that goes back the same way, and a
// broken "apps" keeps the rules in force.
TEST_F(GnomeEndToEnd, ARulePlacesANewWindowOfItsAppOnItsMonitorAndLeavesItsDialogAlone) {
    QORL_ASSERT_STEP(startDesktop(2));
    writeConfig(R"({"shortcuts": [{"keys": "ctrl+cmd+down", "action": {"type": "restore"}},
                                  {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}}],
      "apps": [{"app": "org.quoril.Chat", "action": {"type": "half", "side": "left"}},
               {"app": "org.quoril.Web.desktop", "action": {"type": "half", "side": "right"}, "display": 2}]})");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    // A window that appears before then is one the program never sees appear, as one opened before it started.
    ASSERT_TRUE(holds("<Super><Control>Down")) << "qorl never took its shortcut; it said:\n" << said();

    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat", {"--dialog"}));
    EXPECT_TRUE(landsOn("chat", leftHalf())) << "the window is at " << where("chat") << "; qorl said:\n" << said();
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Web", "web", {"--undoes-first-resize"}));
    ASSERT_TRUE(wentBack("web")) << "the web window was never resized; it is at " << where("web") << "; qorl said:\n" << said();
    EXPECT_TRUE(landsOn("web", rightHalf(1))) << "the window is at " << where("web") << "; qorl said:\n" << said();

    const auto dialog = frame("chat dialog");
    ASSERT_TRUE(dialog);
    EXPECT_NE(dialog->width, leftHalf().width) << "the dialog was placed: " << *dialog;
    // The window that was open before the program started is no new window.
    EXPECT_EQ(frame(), startFrame);

    // Restore puts the placed window back where it appeared: in the size every test window opens with.
    std::string whyNot;
    ASSERT_TRUE(eventually([&] {
        gnome->testCall("Activate", {"web"}, whyNot);
        const auto w = gnome->window("web");
        return w && w->shortcutsReachIt;
    })) << "the web window never took the focus";
    gnome->press({kSuper, kControl, kDown});
    EXPECT_TRUE(eventually([&] {
        const auto f = frame("web");
        return f && f->width == startFrame.width && f->height == startFrame.height;
    })) << "restore left the window at " << where("web") << "; qorl said:\n" << said();

    // A window of an app without a rule, moved by a key as soon as it has the focus.
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Notes", "notes", {"--undoes-first-resize"}));
    ASSERT_TRUE(eventually([&] {
        gnome->testCall("Activate", {"notes"}, whyNot);
        const auto w = gnome->window("notes");
        return w && w->shortcutsReachIt;
    })) << "the notes window never took the focus";
    gnome->press({kSuper, kControl, kLeft});
    ASSERT_TRUE(wentBack("notes")) << "the notes window was never resized; it is at " << where("notes") << "; qorl said:\n" << said();
    EXPECT_TRUE(landsOn("notes", leftHalf())) << "the window is at " << where("notes") << "; qorl said:\n" << said();

    // A mistake in the rules keeps the previous ones, with one line saying where the mistake is.
    writeConfig(R"({"shortcuts": [], "apps": {}})");
    EXPECT_TRUE(saidLine("qorl: config reload failed, keeping previous config: 'apps' is {}, but it must be a list of "
                         "app places, each an object with an \"app\" and an \"action\"\n"))
        << said();
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat again"));
    EXPECT_TRUE(landsOn("chat again", leftHalf())) << "the window is at " << where("chat again") << "; qorl said:\n" << said();
}

// One key places the windows of three apps; restore then puts the focused one back where it appeared. The
// windows are listed with their app ids, and a command runs a layout by its name.
// The open windows saved as a layout, from the places the extension reports them on, and put back by it.
TEST_F(GnomeEndToEnd, TheOpenWindowsSavedAsALayoutComeBackWhenItRuns) {
    QORL_ASSERT_STEP(startDesktop(1));
    writeConfig(R"({"shortcuts": [], "layouts": [
        {"name": "coding", "keys": "ctrl+cmd+up", "places": [
          {"app": "org.quoril.Editor", "action": {"type": "half", "side": "left"}},
          {"app": "org.quoril.Chat", "action": {"type": "quarter", "corner": "bottomRight"}}]}]})");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "editor"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat"));
    std::string whyNot;
    // Both windows shown and taken by the Shell, as a person would have them before arranging them.
    ASSERT_TRUE(focus("editor") && focus("chat")) << "a window never took the focus";
    const Frame area = areas[0];
    const Frame bottomRight{area.x + area.width / 2, area.y + area.height / 2, area.width / 2, area.height / 2};
    ASSERT_TRUE(pressUntil({kSuper, kControl, kUp}, "editor", leftHalf())) << "qorl said:\n" << said();
    ASSERT_TRUE(landsOn("chat", bottomRight)) << "the chat is at " << where("chat") << "; qorl said:\n" << said();

    const auto saved = gnome->session().capture({QORL_PROGRAM, "layout", "save", "kept"}, 20, whyNot);
    ASSERT_TRUE(saved) << whyNot << "; qorl said:\n" << said();
    EXPECT_NE(saved->find("org.quoril.Editor\tLeft Half\n"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("org.quoril.Chat\tBottom Right Quarter\n"), std::string::npos) << *saved;

    // Scrambled, the windows come back with the saved layout.
    ASSERT_TRUE(gnome->session().run({QORL_PROGRAM, "run", "maximize"}, 10, whyNot)) << whyNot;
    // The layout runs once the Shell has carried the scramble out, not while it still does.
    ASSERT_TRUE(landsOn("chat", area)) << "the chat is at " << where("chat");
    ASSERT_TRUE(gnome->session().run({QORL_PROGRAM, "layout", "kept"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(landsOn("editor", leftHalf())) << "the editor is at " << where("editor");
    EXPECT_TRUE(landsOn("chat", bottomRight)) << "the chat is at " << where("chat");
}

TEST_F(GnomeEndToEnd, ALayoutsKeyPlacesThreeAppsWindowsRestoreReturnsAndCommandsListAndRunLayouts) {
    QORL_ASSERT_STEP(startDesktop(1));
    writeConfig(R"({"shortcuts": [{"keys": "ctrl+cmd+down", "action": {"type": "restore"}}],
      "layouts": [
        {"name": "coding", "keys": "ctrl+cmd+up", "places": [
          {"app": "org.quoril.Editor", "action": {"type": "half", "side": "left"}},
          {"app": "org.quoril.Terminal", "action": {"type": "quarter", "corner": "topRight"}},
          {"app": "org.quoril.Chat", "action": {"type": "quarter", "corner": "bottomRight"}},
          {"app": "org.quoril.Mail", "action": {"type": "maximize"}}]},
        {"name": "reading", "keys": "ctrl+cmd+right", "places": [
          {"app": "org.quoril.Editor", "action": {"type": "half", "side": "right"}},
          {"app": "org.quoril.Editor", "action": {"type": "quarter", "corner": "bottomLeft"}},
          {"app": "org.quoril.Notes", "action": {"type": "quarter", "corner": "topRight"}, "launch": true}]}]})");
    // The notes app is not running; its desktop entry starts it.
    const std::filesystem::path entries = gnome->session().home() / ".local" / "share" / "applications";
    std::filesystem::create_directories(entries);
    std::ofstream(entries / "org.quoril.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nExec=env QT_QPA_PLATFORM=wayland " << QORL_TEST_WINDOW
        << " --app-id org.quoril.Notes notes\n";
    gnome->session().handOver(gnome->session().home() / ".local");
    ASSERT_NO_FATAL_FAILURE(startQorl());
    // The editor has two windows: a layout that lists it once places the one focused last.
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "older editor"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "editor"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Terminal", "terminal"));
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Chat", "chat"));
    std::string whyNot;
    ASSERT_TRUE(focus("older editor") && focus("editor") && focus("chat")) << "a window never took the focus";
    const Frame chatFirst = *frame("chat");
    const Frame olderEditorFirst = *frame("older editor");

    const Frame area = areas[0];
    EXPECT_TRUE(pressUntil({kSuper, kControl, kUp}, "editor", leftHalf()))
        << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    EXPECT_TRUE(landsOn("terminal", {area.x + area.width / 2, area.y, area.width / 2, area.height / 2}))
        << "the terminal is at " << where("terminal");
    EXPECT_TRUE(landsOn("chat", {area.x + area.width / 2, area.y + area.height / 2, area.width / 2, area.height / 2}))
        << "the chat is at " << where("chat");
    EXPECT_TRUE(saidLine("qorl: layout 'coding': no window of 'org.quoril.Mail' is open, so their places were skipped\n"))
        << said();
    EXPECT_EQ(frame("older editor"), olderEditorFirst);
    gnome->press({kSuper, kControl, kDown});
    EXPECT_TRUE(landsOn("chat", chatFirst)) << "restore left the chat at " << where("chat") << "; qorl said:\n" << said();
    EXPECT_EQ(frame("editor"), leftHalf());

    const auto listed = gnome->session().capture({QORL_PROGRAM, "windows"}, 10, whyNot);
    ASSERT_TRUE(listed) << whyNot;
    for (const char* line : {"org.quoril.Editor", "org.quoril.Terminal", "org.quoril.Chat"}) {
        EXPECT_NE(listed->find(line), std::string::npos) << line << " is not listed:\n" << *listed;
    }
    EXPECT_NE(listed->find("editor"), std::string::npos) << *listed;

    // Listed twice, the app's two windows focused last are placed; an app not running is started and placed.
    ASSERT_TRUE(gnome->session().run({QORL_PROGRAM, "layout", "reading"}, 10, whyNot)) << whyNot;
    EXPECT_TRUE(landsOn("editor", rightHalf())) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    EXPECT_TRUE(landsOn("older editor", {area.x, area.y + area.height / 2, area.width / 2, area.height / 2}))
        << "the older editor is at " << where("older editor");
    const Frame topRight{area.x + area.width / 2, area.y, area.width / 2, area.height / 2};
    EXPECT_TRUE(eventually([&] { return frame("notes") == topRight; }, 10s))
        << "the notes window is at " << where("notes") << "; qorl said:\n" << said();
}

}  // namespace
}  // namespace qorl

namespace qorl {
namespace {

// A layout of the indicator's tests: the editor's window on the right half.
constexpr const char* kLayoutConfig = R"({"shortcuts": [
  {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
  {"keys": "ctrl+cmd+up", "action": {"type": "cycle", "steps": [
    {"type": "quarter", "corner": "topLeft"}, {"type": "quarter", "corner": "topRight"}]}},
  {"keys": "ctrl+cmd+down", "action": {"type": "restore"}}],
 "layouts": [{"name": "coding", "keys": "ctrl+alt+1", "places": [
  {"app": "org.quoril.Editor", "action": {"type": "half", "side": "right"}}]}]})";

// More shortcuts than one menu shows on a monitor 800 pixels high, the last one of its own kind.
std::string manyShortcuts() {
    std::string config = R"({"shortcuts": [)";
    for (char key = 'a'; key <= 'z'; ++key) {
        config += R"({"keys": "ctrl+alt+shift+cmd+)" + std::string(1, key) + R"(", "action": {"type": "larger"}},)";
    }
    for (char key = '0'; key <= '9'; ++key) {
        config += R"({"keys": "ctrl+alt+shift+cmd+)" + std::string(1, key) + R"(", "action": {"type": "smaller"}},)";
    }
    return config + R"({"keys": "ctrl+cmd+m", "action": {"type": "maximize"}}]})";
}

// Without a tray host, the top bar shows the tray's menu: the same items, keys, disabled items and check mark;
// choosing a shortcut or a layout there runs it, and a reloaded config changes it, shortcuts past what fits
// going into a submenu whose items run too; the program's own keys work while it is open.
TEST_F(GnomeEndToEnd, WithoutATrayHostTheTopBarShowsTheTrayMenuAndItsItemsRun) {
    QORL_ASSERT_STEP(startDesktop(1));
    writeConfig(kLayoutConfig);
    ASSERT_NO_FATAL_FAILURE(startQorl());
    const std::vector<MenuItem> tray = trayMenu(kLayoutConfig);
    const std::vector<std::string> expected = outline(tray);
    std::vector<std::string> shown;
    EXPECT_TRUE(eventually([&] {
        const auto items = gnome->indicator();
        shown = items ? outline(*items) : std::vector<std::string>{};
        return shown == expected;
    })) << "the top bar shows:\n" << joined(shown) << "the tray shows:\n" << joined(expected) << "qorl said:\n" << said();

    // The first shortcut, as the tray names it.
    ASSERT_TRUE(gnome->chooseItem(tray[2].title)) << tray[2].title;
    EXPECT_TRUE(windowLandsOn(leftHalf())) << "the window is at " << *frame() << "; qorl said:\n" << said();
    ASSERT_NO_FATAL_FAILURE(openApp("org.quoril.Editor", "editor"));
    ASSERT_TRUE(gnome->chooseItem("coding"));
    EXPECT_TRUE(landsOn("editor", rightHalf())) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    // Disabled items cannot be chosen.
    EXPECT_FALSE(gnome->chooseItem("Accessibility: Granted"));
    // The check mark follows what the item did, as the tray's would at its next opening.
    ASSERT_TRUE(gnome->chooseItem("Launch at Login"));
    EXPECT_TRUE(eventually([&] {
        const auto items = gnome->indicator();
        return items && std::any_of(items->begin(), items->end(), [](const auto& item) {
            return item.label == "Launch at Login" && item.checked;
        });
    })) << "qorl said:\n" << said();
    EXPECT_TRUE(std::filesystem::exists(gnome->session().home() / ".config/autostart/qorl.desktop"));

    const std::string many = manyShortcuts();
    writeConfig(many);
    std::optional<std::vector<testing::IndicatorItem>> reloaded;
    const auto more = [&] {
        reloaded = gnome->indicator();
        if (!reloaded) return false;
        return std::any_of(reloaded->begin(), reloaded->end(), [](const auto& item) {
            return item.label == "More Shortcuts" && !item.submenu.empty();
        });
    };
    ASSERT_TRUE(eventually(more)) << "the top bar shows:\n" << (reloaded ? joined(outline(*reloaded)) : "nothing\n")
                                  << "qorl said:\n" << said() << "GNOME Shell said:" << gnome->session().lastLines("run-gnome-shell.sh");
    // Each shortcut is there once, in order, with its keys, the submenus' ones after the menu's.
    std::vector<std::string> shortcutsShown, shortcutsWanted;
    for (const auto& line : outline(*reloaded)) {
        if (line.find(" [Ctrl+") != std::string::npos) shortcutsShown.push_back(line.substr(line.find_first_not_of(' ')));
    }
    for (const auto& line : outline(trayMenu(many))) {
        if (line.find(" [Ctrl+") != std::string::npos) shortcutsWanted.push_back(line);
    }
    EXPECT_EQ(shortcutsShown, shortcutsWanted) << "the top bar shows:\n" << joined(outline(*reloaded));
    // However many items the program put in one menu, it stays on the screen, scrolling if it must.
    const auto open = gnome->openIndicator();
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->top >= open->workArea.y && open->bottom <= open->workArea.y + open->workArea.height)
        << "the menu shows from " << open->top << " to " << open->bottom << " on a work area of " << open->workArea;
    EXPECT_TRUE(open->scrolls) << "the items fit the screen: the test shows nothing";
    const std::string last = trayMenu(many)[2 + 36].title;
    // On the focused window: the editor's, opened last.
    ASSERT_TRUE(gnome->chooseItem(last)) << last;
    EXPECT_TRUE(landsOn("editor", areas[0])) << "the editor is at " << where("editor") << "; qorl said:\n" << said();
    EXPECT_EQ(gnome->session().statusWithin(*qorl, 0), std::nullopt) << "qorl ended; it said:\n" << said();

    // The program's own keys work in the open menu, as in the tray's: Ctrl+Q quits.
    ASSERT_TRUE(gnome->openIndicator());
    gnome->press({kControl, kQ});
    const auto status = gnome->session().statusWithin(*qorl, 10);
    ASSERT_TRUE(status) << "Ctrl+Q in the open menu did not quit; qorl said:\n" << said();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// With a tray host the tray icon shows the menu and the top bar does not; the top bar shows it once the tray
// host goes, and no longer once one comes again. The indicator goes with the program.
TEST_F(GnomeEndToEnd, WithATrayHostTheTopBarShowsNoMenuAndShowsItOnceTheTrayHostGoes) {
    QORL_ASSERT_STEP(startDesktop(1));
    std::string whyNot;
    auto host = gnome->session().start({QORL_TEST_TRAY_HOST}, whyNot);
    ASSERT_TRUE(host) << whyNot;
    ASSERT_TRUE(eventually([&] { return trayHostSaid().find("ready\n") != std::string::npos; })) << trayHostSaid();
    ASSERT_NO_FATAL_FAILURE(startQorl());
    ASSERT_TRUE(eventually([&] { return trayHostSaid().find("item ") != std::string::npos; }, 10s))
        << "the tray icon never registered; tray host: " << trayHostSaid() << "\nqorl said:\n" << said();
    // The program has settled its menu by the time it takes its shortcuts, after the icon; a check once the
    // keys work, and again after the next look at the tray host.
    ASSERT_TRUE(holds("<Super><Control>Left")) << said();
    EXPECT_FALSE(gnome->indicator().has_value()) << "the top bar shows a menu beside the tray icon";

    ASSERT_TRUE(gnome->session().end(*host, 10));
    EXPECT_TRUE(eventually([&] { return gnome->indicator().has_value(); }, 10s))
        << "the top bar shows no menu with the tray host gone; qorl said:\n" << said();
    host = gnome->session().start({QORL_TEST_TRAY_HOST}, whyNot);
    ASSERT_TRUE(host) << whyNot;
    EXPECT_TRUE(eventually([&] { return !gnome->indicator().has_value(); }, 10s))
        << "the top bar still shows the menu with a tray host back; qorl said:\n" << said();
    ASSERT_TRUE(gnome->session().end(*host, 10));
    ASSERT_TRUE(eventually([&] { return gnome->indicator().has_value(); }, 10s)) << said();

    ::kill(*qorl, SIGTERM);
    ASSERT_TRUE(gnome->session().statusWithin(*qorl, 10)) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(eventually([&] { return !gnome->indicator().has_value(); })) << "the menu outlived the program";
}

}  // namespace
}  // namespace qorl
