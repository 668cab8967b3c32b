// App rules and layouts through the built program on Xvfb with openbox: new windows of an app placed by their
// rule (and what is left alone), rules naming the second head, a layout's key, restore after it, a broken
// "apps" member, and `qorl windows` / `qorl layout`.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
