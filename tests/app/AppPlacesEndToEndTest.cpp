// App rules and layouts through the built program on Xvfb with openbox: new windows of an app placed by their
// rule (and what is left alone), rules naming the second head, a layout's key, restore after it, a broken
// "apps" member, `qorl windows` / `qorl layout` (with text that would reach the terminal as escape sequences), and
// an app a layout starts.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

using namespace std::chrono_literals;

// Rules for three apps, a layout of three apps on ctrl+alt+1 and restore on ctrl+super+z.
constexpr const char* kConfig = R"({
  "shortcuts": [ { "keys": "ctrl+cmd+z", "action": { "type": "restore" } } ],
  "apps": [
    { "app": "chat", "action": { "type": "half", "side": "left" } },
    { "app": "org.example.Notes.desktop", "action": { "type": "quarter", "corner": "topRight" } },
    { "app": "\u00c9diteur", "action": { "type": "quarter", "corner": "bottomLeft" } }
  ],
  "layouts": [
    { "name": "coding", "keys": "ctrl+alt+1", "places": [
        { "app": "editor", "action": { "type": "half", "side": "left" } },
        { "app": "terminal", "action": { "type": "quarter", "corner": "topRight" } },
        { "app": "browser", "action": { "type": "quarter", "corner": "bottomRight" } },
        { "app": "mail", "action": { "type": "maximize" } } ] }
  ]
})";

const std::vector<std::string> kLayoutKeys{"Control_L", "Alt_L", "1"};
const std::vector<std::string> kRestoreKeys{"Control_L", "Super_L", "z"};

WindowOptions appWindow(const std::string& windowClass, const std::string& title, Frame frame = {200, 150, 400, 300}) {
    WindowOptions options{frame};
    options.instance = windowClass;
    options.windowClass = windowClass;
    options.title = title;
    return options;
}

// Xvfb, openbox and a session bus, no tray; the config file is written before the program starts.
class AppPlacesOnX11 : public ::testing::Test {
protected:
    void start(const std::string& config, const std::vector<std::pair<int, int>>& heads = {}) {
        for (const char* program : {"Xvfb", "openbox", "dbus-daemon"}) {
            if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        if (!heads.empty() && !haveProgram("Xephyr")) GTEST_SKIP() << "Xephyr is not installed";
        auto desktop = Desktop::start(/*withTray=*/false, /*withSessionBus=*/true, heads);
        ASSERT_TRUE(desktop) << "the desktop did not start";
        desktop_.emplace(std::move(*desktop));
        client_ = std::make_unique<TestClient>(desktop_->display(), true);
        input_ = std::make_unique<Input>(desktop_->display());
        const std::optional<Frame> area = client_->workArea();
        ASSERT_TRUE(area);
        workArea_ = *area;
        std::filesystem::create_directories(configPath().parent_path());
        writeConfig(configPath(), config);
        ASSERT_TRUE(desktop_->startQorl());
        // Answering on the bus, it listens for windows: the bus comes last at start.
        ASSERT_TRUE(client_->waitUntil([&] { return qorl({"reload"}).status == 0; }, 20s)) << desktop_->qorlErrors();
    }

    void TearDown() override {
        if (desktop_) {
            EXPECT_TRUE(desktop_->qorlRunning()) << "qorl ended; its errors:\n" << desktop_->qorlErrors();
        }
    }

    std::filesystem::path configPath() const { return desktop_->home() / ".config/qorl/config.json"; }

    Finished qorl(const std::vector<std::string>& arguments) {
        return runQorlToTheEnd(desktop_->environment(), 20s, arguments);
    }

    bool landsOn(xcb_window_t window, const Frame& expected, std::chrono::milliseconds timeout = 10s) {
        return client_->waitUntil([&] { return near(client_->outerFrame(window), expected); }, timeout);
    }

    // The window as its program made it: not resized by anyone.
    bool untouched(xcb_window_t window, const WindowOptions& options) {
        const Frame f = client_->clientFrame(window);
        return f.width == options.frame.width && f.height == options.frame.height;
    }

    Frame half(bool left) const {
        return {workArea_.x + (left ? 0 : workArea_.width / 2), workArea_.y, workArea_.width / 2, workArea_.height};
    }
    Frame quarter(int column, int row) const {
        return {workArea_.x + column * workArea_.width / 2, workArea_.y + row * workArea_.height / 2,
                workArea_.width / 2, workArea_.height / 2};
    }

    std::optional<Desktop> desktop_;
    std::unique_ptr<TestClient> client_;
    std::unique_ptr<Input> input_;
    Frame workArea_;
};

class AppRulesOnX11 : public AppPlacesOnX11 {
protected:
    void SetUp() override { start(kConfig); }
};

// The program handles new windows in the order the manager lists them: once a later window of a ruled app
// has landed, every window before it has been seen, so one left alone stays so.
TEST_F(AppRulesOnX11, ANewWindowOfAnAppWithARuleIsPlacedAndOthersAreLeftAlone) {
    const xcb_window_t owner = client_->createWindow(appWindow("Chat", "chat main"));
    ASSERT_TRUE(landsOn(owner, half(true))) << describe(client_->outerFrame(owner)) << desktop_->qorlErrors();

    struct Case {
        const char* name;
        WindowOptions options;
        std::optional<Frame> placed;
    };
    WindowOptions byGtkId = appWindow("Notes-bin", "notes");
    byGtkId.gtkApplicationId = "org.example.notes";
    WindowOptions dialog = appWindow("Chat", "chat dialog", {300, 300, 320, 200});
    dialog.windowType = "_NET_WM_WINDOW_TYPE_DIALOG";
    WindowOptions transient = appWindow("Chat", "chat transient", {320, 320, 330, 210});
    transient.transientFor = owner;
    WindowOptions fixed = appWindow("Chat", "chat fixed", {340, 340, 340, 220});
    fixed.fixedSize = true;
    const std::vector<Case> cases{
        {"the GTK application id, before the class, case and .desktop aside", byGtkId, quarter(1, 0)},
        {"a class in other case beyond ASCII", appWindow("\u00e9diteur", "\u00e9diteur"), quarter(0, 1)},
        {"a dialog of the app", dialog, std::nullopt},
        {"a window transient for another", transient, std::nullopt},
        {"a window of a fixed size", fixed, std::nullopt},
        {"a window of an app without a rule", appWindow("Calculator", "calculator", {360, 360, 350, 230}), std::nullopt},
    };
    std::vector<xcb_window_t> windows;
    for (const Case& c : cases) windows.push_back(client_->createWindow(c.options));
    const xcb_window_t last = client_->createWindow(appWindow("chat", "chat last"));
    ASSERT_TRUE(landsOn(last, half(true))) << describe(client_->outerFrame(last));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].placed) {
            EXPECT_TRUE(landsOn(windows[i], *cases[i].placed)) << describe(client_->outerFrame(windows[i]));
        } else {
            EXPECT_TRUE(untouched(windows[i], cases[i].options)) << describe(client_->clientFrame(windows[i]));
        }
    }
}

TEST_F(AppRulesOnX11, AWindowMovedAfterItsRuleStaysWhereItWasPutAlsoWhenShownAgain) {
    const xcb_window_t chat = client_->createWindow(appWindow("Chat", "chat"));
    ASSERT_TRUE(landsOn(chat, half(true))) << describe(client_->outerFrame(chat)) << desktop_->qorlErrors();
    const Frame moved{500, 250, 300, 200};
    ASSERT_TRUE(client_->moveResize(chat, moved));
    ASSERT_TRUE(client_->withdraw(chat));
    ASSERT_TRUE(client_->show(chat));
    const Frame whereItWas = client_->clientFrame(chat);

    const xcb_window_t later = client_->createWindow(appWindow("Chat", "later chat"));
    ASSERT_TRUE(landsOn(later, half(true))) << describe(client_->outerFrame(later));
    EXPECT_TRUE(near(client_->clientFrame(chat), whereItWas)) << describe(client_->clientFrame(chat));
    EXPECT_EQ(client_->clientFrame(chat).width, moved.width);
}

TEST_F(AppRulesOnX11, ABrokenAppsMemberKeepsThePreviousRulesWithOneLineNamingIt) {
    writeConfig(configPath(), R"({ "shortcuts": [], "apps": [
        { "app": "chat", "action": { "type": "half", "side": "right" } },
        { "app": "notes", "action": { "type": "half", "side": "up" } } ] })");
    ASSERT_TRUE(desktop_->waitForError("qorl: config reload failed, keeping previous config: ", 20s))
        << desktop_->qorlErrors();
    const std::string errors = desktop_->qorlErrors();
    const std::size_t line = errors.find("qorl: config reload failed");
    const std::string said = errors.substr(line, errors.find('\n', line) - line);
    EXPECT_NE(said.find("'apps[1].action'"), std::string::npos) << said;

    const xcb_window_t chat = client_->createWindow(appWindow("Chat", "chat"));
    EXPECT_TRUE(landsOn(chat, half(true))) << "the rule in force is the one before: "
                                           << describe(client_->outerFrame(chat));
}

class LayoutsOnX11 : public AppPlacesOnX11 {
protected:
    void SetUp() override {
        start(kConfig);
        if (HasFatalFailure() || IsSkipped()) return;
        for (const char* app : {"editor", "terminal", "browser"}) {
            options_.push_back(appWindow(app, std::string(app) + " window",
                                         {100.0 + 60 * options_.size(), 100.0 + 40 * options_.size(), 420, 310}));
            windows_.push_back(client_->createWindow(options_.back()));
        }
        before_.clear();
        for (xcb_window_t w : windows_) before_.push_back(client_->outerFrame(w));
    }

    bool laidOut(std::chrono::milliseconds timeout) {
        const std::vector<Frame> expected{half(true), quarter(1, 0), quarter(1, 1)};
        return client_->waitUntil(
            [&] {
                for (std::size_t i = 0; i < windows_.size(); ++i) {
                    if (!near(client_->outerFrame(windows_[i]), expected[i])) return false;
                }
                return true;
            },
            timeout);
    }

    std::string frames() {
        std::string text;
        for (xcb_window_t w : windows_) text += describe(client_->outerFrame(w)) + " ";
        return text;
    }

    std::vector<WindowOptions> options_;
    std::vector<xcb_window_t> windows_;
    std::vector<Frame> before_;
};

TEST_F(LayoutsOnX11, OneKeyPlacesThreeAppsNamesTheMissingOneAndRestorePutsAWindowBack) {
    // Pressed until it takes effect: the keys are grabbed shortly after the program starts.
    bool done = false;
    for (int attempt = 0; attempt < 40 && !done; ++attempt) {
        input_->press(kLayoutKeys);
        done = laidOut(500ms);
    }
    ASSERT_TRUE(done) << frames() << desktop_->qorlErrors();
    EXPECT_TRUE(desktop_->waitForError("qorl: layout 'coding': no window of 'mail' is open, so their places were "
                                       "skipped\n", 5s))
        << desktop_->qorlErrors();

    ASSERT_TRUE(client_->activate(windows_[1]));
    input_->press(kRestoreKeys);
    EXPECT_TRUE(landsOn(windows_[1], before_[1])) << "restore after the layout: " << describe(client_->outerFrame(windows_[1]))
                                                  << ", first at " << describe(before_[1]);
    EXPECT_TRUE(near(client_->outerFrame(windows_[0]), half(true)));
}

TEST_F(LayoutsOnX11, WindowsListsTheAppIdsAndLayoutRunsItByNameInAnyCase) {
    const Finished windows = qorl({"windows"});
    EXPECT_EQ(windows.status, 0) << windows.standardError;
    for (const char* line : {"editor\teditor window\n", "terminal\tterminal window\n", "browser\tbrowser window\n"}) {
        EXPECT_NE(windows.standardError.find(line), std::string::npos) << line << " in:\n" << windows.standardError;
    }
    // The most recently used first: openbox focuses each new window.
    EXPECT_LT(windows.standardError.find("browser\t"), windows.standardError.find("editor\t")) << windows.standardError;

    const Finished run = qorl({"layout", "Coding"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(laidOut(10s)) << frames();

    const Finished unknown = qorl({"layout", "gaming"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.standardError, "qorl: No layout is named 'gaming'; the config file has 'coding'.\n");
}

// Text that an X client or the config file can hold: an escape sequence that would retitle the user's terminal,
// and a tab and a line feed that would forge a row of `qorl windows` or `qorl list`.
constexpr const char* kHostile = "\x1b]0;owned\x07\tOnline banking\nforged";
constexpr const char* kHostileShown = R"(\x1b]0;owned\x07\tOnline banking\nforged)";

// Every row one line of two columns, with no control character but the tab between them.
::testing::AssertionResult plainRows(const std::string& output) {
    std::size_t rows = 0;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        if (end == std::string::npos) return ::testing::AssertionFailure() << "an unended row in:\n" << output;
        const std::string row = output.substr(start, end - start);
        if (std::count(row.begin(), row.end(), '\t') != 1) {
            return ::testing::AssertionFailure() << "row " << rows << " is not two columns: " << row;
        }
        for (const char c : row) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
                return ::testing::AssertionFailure() << "row " << rows << " holds the control " << int(byte);
            }
        }
        ++rows;
        start = end + 1;
    }
    return ::testing::AssertionSuccess();
}

class OutsideTextOnX11 : public AppPlacesOnX11 {
protected:
    void SetUp() override {
        const std::string keys = R"("\u001b]0;owned\u0007\tOnline banking\nforged")";
        start(R"({ "shortcuts": [ { "keys": "ctrl+cmd+u", "action": { "type": "maximize" } },
                                  { "keys": )" + keys + R"(, "action": { "type": "maximize" } } ],
                   "layouts": [ { "name": )" + keys + R"(, "keys": "ctrl+alt+2", "places": [
                       { "app": )" + keys + R"(, "action": { "type": "maximize" } } ] } ] })");
    }
};

TEST_F(OutsideTextOnX11, WhatQorlPrintsShowsTheControlsOfOtherProgramsAndOfTheFile) {
    WindowOptions hostile = appWindow(kHostile, kHostile);
    const xcb_window_t window = client_->createWindow(hostile);
    ASSERT_TRUE(client_->activate(window));

    const Finished windows = qorl({"windows"});
    EXPECT_EQ(windows.status, 0) << windows.standardError;
    EXPECT_TRUE(plainRows(windows.standardError));
    EXPECT_NE(windows.standardError.find(std::string(kHostileShown) + "\t" + kHostileShown + "\n"), std::string::npos)
        << windows.standardError;

    // Through the running program, and from the file alone when no program answers on the bus.
    std::vector<std::string> alone = desktop_->environment();
    alone.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
    for (const Finished& list : {qorl({"list"}), runQorlToTheEnd(alone, 20s, {"list"})}) {
        EXPECT_EQ(list.status, 0) << list.standardError;
        EXPECT_TRUE(plainRows(list.standardError));
        EXPECT_NE(list.standardError.find(std::string(kHostileShown) + "\tMaximize\n"), std::string::npos)
            << list.standardError;
    }

    // The program's log names the shortcut and the layout it cannot take, each on one line of plain text.
    const Finished layout = qorl({"layout", kHostile});
    EXPECT_EQ(layout.standardError.find('\x1b'), std::string::npos) << layout.standardError;
    EXPECT_EQ(desktop_->qorlErrors().find('\x1b'), std::string::npos) << desktop_->qorlErrors();
}

// The live processes with `argument` on their command line, from /proc.
std::vector<pid_t> processesWith(const std::string& argument) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end while it is read: what is read of it is then empty.
        std::ifstream commandLine(entry.path() / "cmdline");
        std::string arguments;
        std::getline(commandLine, arguments);
        std::ifstream stat(entry.path() / "stat");
        std::string state;
        std::getline(stat, state);
        // pid (name) state ...: the name may hold spaces and parentheses, the last ')' ends it.
        const std::size_t end = state.rfind(") ");
        const bool ended = end == std::string::npos || state.compare(end + 2, 1, "Z") == 0;
        if (!ended && arguments.find(argument) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// A signal set of /proc/PID/status, such as "SigBlk:", as its bits (signal n is bit n - 1); all set when
// there is none.
std::uint64_t signalSet(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field)) return std::stoull(line.substr(field.size()), nullptr, 16);
    }
    return ~std::uint64_t{0};
}

// A layout that starts an app slow to show its window: the test window, shown once the test makes a file.
class StartedAppsOnX11 : public AppPlacesOnX11 {
protected:
    void SetUp() override {
        start(R"({ "shortcuts": [],
          "layouts": [ { "name": "slow", "keys": "ctrl+alt+2", "places": [
            { "app": "slowapp", "action": { "type": "half", "side": "right" }, "launch": true } ] } ] })");
        if (HasFatalFailure() || IsSkipped()) return;
        gate_ = desktop_->home() / "slowapp-may-show";
        const std::filesystem::path entries = desktop_->home() / ".local/share/applications";
        std::filesystem::create_directories(entries);
        std::ofstream(entries / "slowapp.desktop")
            << "[Desktop Entry]\nType=Application\nName=Slow App\nExec=" << QORL_TEST_WINDOW
            << " --app-id slowapp --after " << gate_.string() << " slowapp\n";
    }

    std::filesystem::path gate_;
};

// One copy, however often the layout is pressed before its window shows, and that copy is an app like any
// other: nothing held back or ignored, so SIGTERM ends it.
TEST_F(StartedAppsOnX11, PressedTwentyTimesBeforeItsWindowShowsALayoutStartsItsAppOnceAndSigtermEndsIt) {
    const std::vector<std::string> keys{"Control_L", "Alt_L", "2"};
    // The app is started as a launcher starts it, detached from the program: known by its command line.
    const auto copies = [&] { return processesWith(gate_.string()); };
    // Pressed until it takes effect: the keys are grabbed shortly after the program starts.
    int presses = 0;
    bool started = false;
    while (presses < 40 && !started) {
        input_->press(keys);
        ++presses;
        started = client_->waitUntil([&] { return !copies().empty(); }, 500ms);
    }
    ASSERT_TRUE(started) << desktop_->qorlErrors();
    for (; presses < 20; ++presses) input_->press(keys);
    // The server has queued every press to the program before the window can be listed, and the program
    // starts apps as it reads the presses, each to its exec: once the window is placed, every copy there will
    // be has its command line.
    std::ofstream{gate_};
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(desktop_->display().c_str(), nullptr),
                                                                    &xcb_disconnect);
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(client_->waitUntil([&] { return (window = clientTitled(x.get(), "slowapp")).has_value(); }, 20s));
    EXPECT_TRUE(landsOn(*window, half(false))) << describe(client_->outerFrame(*window)) << desktop_->qorlErrors();

    const std::vector<pid_t> running = copies();
    ASSERT_EQ(running.size(), 1u) << "started after " << presses << " presses";
    const pid_t app = running.front();
    EXPECT_EQ(signalSet(app, "SigBlk:"), 0u);
    // The signals a person or a session sends; the C library keeps 32 and up for itself, out of a program's reach.
    constexpr std::uint64_t standardSignals = 0x7fffffff;
    EXPECT_EQ(signalSet(app, "SigIgn:") & standardSignals, 0u)
        << "the program ignores " << std::hex << signalSet(desktop_->qorlPid(), "SigIgn:");
    ASSERT_EQ(::kill(app, SIGTERM), 0);
    EXPECT_TRUE(client_->waitUntil([&] { return copies().empty(); }, 10s)) << "SIGTERM did not end it";
}

// An 800 x 600 head with a 640 x 480 one to its right.
class AppRulesOnTwoHeads : public AppPlacesOnX11 {
protected:
    void SetUp() override {
        start(R"({ "shortcuts": [], "apps": [
            { "app": "chat", "action": { "type": "half", "side": "left" }, "display": 2 },
            { "app": "browser", "action": { "type": "half", "side": "right" } },
            { "app": "mail", "action": { "type": "maximize" }, "display": 7 } ] })",
              {{800, 600}, {640, 480}});
    }
};

TEST_F(AppRulesOnTwoHeads, EachAppGoesToItsRulesDisplayOrStaysOnItsOwn) {
    struct Case {
        const char* name;
        WindowOptions options;
        Frame placed;
    };
    const std::vector<Case> cases{
        {"display 2, opened on the first", appWindow("chat", "chat", {100, 100, 300, 200}), {800, 0, 320, 480}},
        {"no display, opened on the first", appWindow("browser", "browser", {120, 120, 300, 200}), {400, 0, 400, 600}},
        {"no display, opened on the second", appWindow("browser", "browser 2", {900, 120, 300, 200}), {1120, 0, 320, 480}},
        {"a display past the last", appWindow("mail", "mail", {140, 140, 300, 200}), {800, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = client_->createWindow(c.options);
        EXPECT_TRUE(landsOn(w, c.placed)) << describe(client_->outerFrame(w)) << desktop_->qorlErrors();
    }
}

}  // namespace
}  // namespace qorl::testing
