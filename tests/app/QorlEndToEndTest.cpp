// The built program on a real (virtual) desktop: keys, the config file on disk, the tray menu.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> maximiseKeys{"Control_L", "Super_L", "u"};
const std::vector<std::string> cycleKeys{"Control_L", "Super_L", "Up"};

// Asks the window manager to iconify the window, as its minimise button does.
void minimise(TestClient& client, xcb_connection_t* c, xcb_window_t window) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = client.atom("WM_CHANGE_STATE");
    m.data.data32[0] = 3;  // IconicState
    xcb_send_event(c, 0, client.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c);
}

bool isViewable(xcb_connection_t* c, xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whether another client holds the passive grab of this key on the root window: our own grab of it
// fails then. A grab that succeeds is released at once.
bool keyIsGrabbedElsewhere(xcb_connection_t* c, xcb_window_t root, xcb_keysym_t symbol, std::uint16_t modifiers) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
        std::free(error);
        return true;
    }
    xcb_ungrab_key(c, code, root, modifiers);
    xcb_flush(c);
    return false;
}

class QorlEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { start(true); }

    void start(bool withTray, const std::vector<std::pair<int, int>>& heads = {}) {
        auto desktop = Desktop::start(withTray, false, heads);
        ASSERT_TRUE(desktop) << "could not start Xvfb, " << (heads.empty() ? "" : "Xephyr, ") << "openbox"
                             << (withTray ? " and trayer" : "");
        desktop_.emplace(std::move(*desktop));
        client_ = std::make_unique<TestClient>(desktop_->display(), true);
        input_ = std::make_unique<Input>(desktop_->display());
        window_ = client_->createWindow(WindowOptions{Frame{200, 200, 400, 300}});
        ASSERT_TRUE(client_->activate(window_));
        ASSERT_TRUE(desktop_->startQorl());
        const std::optional<Frame> area = client_->workArea();
        ASSERT_TRUE(area);
        workArea_ = *area;
    }

    void TearDown() override {
        if (desktop_) {
            EXPECT_TRUE(desktop_->qorlRunning()) << "qorl ended; its errors:\n" << desktop_->qorlErrors();
        }
    }

    Frame frame() { return client_->outerFrame(window_); }

    bool waitForFrame(const Frame& expected, std::chrono::milliseconds timeout = 20s) {
        return client_->waitUntil([&] { return near(frame(), expected); }, timeout);
    }

    // The shortcut is pressed until it takes effect: the program registers its keys shortly after it
    // starts or reloads, and until then a press reaches the test window and changes nothing.
    bool pressUntil(const std::vector<std::string>& keys, const Frame& expected) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            input_->press(keys);
            if (waitForFrame(expected, 500ms)) return true;
        }
        return false;
    }

    Frame quarter(int column, int row) const {
        return {workArea_.x + column * workArea_.width / 2, workArea_.y + row * workArea_.height / 2,
                workArea_.width / 2, workArea_.height / 2};
    }

    bool openTrayMenu() {
        std::optional<std::pair<int, int>> icon;
        client_->waitUntil([&] { return (icon = input_->trayIconCentre("qorl")).has_value(); }, 20s);
        if (!icon) return false;
        return input_->clickToOpenMenu(icon->first, icon->second, window_, 20s);
    }

    // "Edit Shortcuts…" from the tray menu (from the bottom: Quit … Open Config File, Edit Shortcuts…); the
    // editor's window once it is there.
    std::optional<xcb_window_t> openEditor(xcb_connection_t* x) {
        if (!openTrayMenu()) return std::nullopt;
        for (int i = 0; i < 5; ++i) input_->press({"Up"});
        input_->press({"Return"});
        std::optional<xcb_window_t> editor;
        client_->waitUntil([&] { return (editor = clientTitled(x, "Quoril Shortcuts")).has_value(); }, 20s);
        return editor;
    }

    std::optional<Desktop> desktop_;
    std::unique_ptr<TestClient> client_;
    std::unique_ptr<Input> input_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    Frame workArea_;
};

TEST_F(QorlEndToEnd, DefaultConfigIsCreatedAndMaximiseFillsTheVisibleArea) {
    EXPECT_LT(workArea_.height, 800) << "the tray's strut is not part of the visible area";
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_)) << "frame " << describe(frame()) << ", visible area "
                                                     << describe(workArea_) << "\n" << desktop_->qorlErrors();
    const std::filesystem::path config = desktop_->home() / ".config/qorl/config.json";
    ASSERT_TRUE(std::filesystem::exists(config));
    EXPECT_EQ(std::filesystem::file_size(config), 504u);
}

TEST_F(QorlEndToEnd, CycleStepsThroughTheFourQuartersClockwise) {
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_));
    for (const Frame& expected : {quarter(0, 0), quarter(1, 0), quarter(1, 1), quarter(0, 1), quarter(0, 0)}) {
        input_->press(cycleKeys);
        EXPECT_TRUE(waitForFrame(expected)) << "expected " << describe(expected) << ", got " << describe(frame());
    }
}

TEST_F(QorlEndToEnd, ConfigWrittenOnDiskTakesEffectAndABrokenOneKeepsTheShortcuts) {
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_));
    const std::filesystem::path config = desktop_->home() / ".config/qorl/config.json";
    writeConfig(config, R"({ "shortcuts": [
        { "keys": "ctrl+cmd+l", "action": { "type": "half", "side": "left" } },
        { "keys": "ctrl+cmd+r", "action": { "type": "half", "side": "right" } } ] })");
    const Frame leftHalf{workArea_.x, workArea_.y, workArea_.width / 2, workArea_.height};
    ASSERT_TRUE(pressUntil({"Control_L", "Super_L", "l"}, leftHalf)) << describe(frame());

    input_->press(maximiseKeys);  // no longer a shortcut: the window stays where it is
    client_->waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(near(frame(), leftHalf)) << describe(frame());

    // The tray menu lists the new shortcuts: its second item is now the right half.
    const Frame rightHalf{workArea_.x + workArea_.width / 2, workArea_.y, workArea_.width / 2, workArea_.height};
    ASSERT_TRUE(openTrayMenu());
    input_->press({"Down"});
    input_->press({"Down"});
    input_->press({"Return"});
    EXPECT_TRUE(waitForFrame(rightHalf)) << describe(frame());

    writeConfig(config, R"({ "shortcuts": [ { "keys": )");
    ASSERT_TRUE(desktop_->waitForError("qorl: config reload failed, keeping previous config: ", 20s))
        << desktop_->qorlErrors();
    ASSERT_TRUE(pressUntil({"Control_L", "Super_L", "l"}, leftHalf));
    input_->press({"Control_L", "Super_L", "r"});
    EXPECT_TRUE(waitForFrame(rightHalf)) << "the shortcuts in force stopped working: " << describe(frame());
}

TEST_F(QorlEndToEnd, GapsWrittenInTheFileWhileRunningKeepTwelvePixelsBetweenTwoHalves) {
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_));
    const std::filesystem::path config = desktop_->home() / ".config/qorl/config.json";
    writeConfig(config, R"({ "gaps": 12, "shortcuts": [
        { "keys": "ctrl+cmd+l", "action": { "type": "half", "side": "left" } },
        { "keys": "ctrl+cmd+r", "action": { "type": "half", "side": "right" } } ] })");
    const double half = (workArea_.width - 12) / 2 - 12;
    const Frame leftHalf{workArea_.x + 12, workArea_.y + 12, half, workArea_.height - 24};
    ASSERT_TRUE(pressUntil({"Control_L", "Super_L", "l"}, leftHalf)) << describe(frame()) << desktop_->qorlErrors();

    const xcb_window_t other = client_->createWindow(WindowOptions{Frame{300, 300, 200, 200}});
    ASSERT_TRUE(client_->activate(other));
    input_->press({"Control_L", "Super_L", "r"});
    const Frame rightHalf{workArea_.x + workArea_.width - 12 - half, workArea_.y + 12, half, workArea_.height - 24};
    ASSERT_TRUE(client_->waitUntil([&] { return near(client_->outerFrame(other), rightHalf); }, 20s))
        << describe(client_->outerFrame(other));

    const Frame left = frame();
    const Frame right = client_->outerFrame(other);
    EXPECT_EQ(right.x - (left.x + left.width), 12) << describe(left) << " and " << describe(right);
    EXPECT_EQ(left.x - workArea_.x, 12);
    EXPECT_EQ(workArea_.x + workArea_.width - (right.x + right.width), 12);
    for (const Frame& f : {left, right}) {
        EXPECT_EQ(f.y - workArea_.y, 12) << describe(f);
        EXPECT_EQ(workArea_.y + workArea_.height - (f.y + f.height), 12) << describe(f);
    }
}

TEST_F(QorlEndToEnd, TrayMenuRunsAShortcutOnTheFocusedWindow) {
    ASSERT_TRUE(openTrayMenu()) << desktop_->qorlErrors();
    const std::filesystem::path shot = std::filesystem::path(QORL_SCREENSHOT_DIR) / "qorl-tray-menu.png";
    ChildProcess screenshot({"import", "-window", "root", shot.string()}, desktop_->environment());
    EXPECT_EQ(screenshot.waitForExit(30s), 0);
    std::cout << "tray menu screenshot: " << shot.string() << '\n';

    // The second shortcut of the default file is the cycle; from a free-floating window it starts top left.
    input_->press({"Down"});
    input_->press({"Down"});
    input_->press({"Return"});
    EXPECT_TRUE(waitForFrame(quarter(0, 0))) << describe(frame());
}

TEST_F(QorlEndToEnd, EditorFromTheTrayRecordsAndSavesAndTheNewShortcutWorksAtOnce) {
    // A connection of the test's own, to find the editor's window and to try the shortcuts' grabs.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(xcb_connect(desktop_->display().c_str(), nullptr),
                                                                      &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_));
    const std::optional<xcb_window_t> editor = openEditor(x.get());
    ASSERT_TRUE(editor) << desktop_->qorlErrors();
    ASSERT_TRUE(client_->activate(*editor));
    const Frame editorFrame = client_->clientFrame(*editor);
    EXPECT_EQ(editorFrame.width, 760);
    EXPECT_EQ(editorFrame.height, 480);

    // The keyboard starts on the first row's recorder, the maximise shortcut; Space starts recording.
    // While a row records, the global shortcuts are let go: the cycle's keys are recorded, not run.
    const auto cycleGrabbed = [&] {
        return keyIsGrabbedElsewhere(x.get(), client_->root(), XK_Up,
                                     XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4);
    };
    ASSERT_TRUE(cycleGrabbed());
    input_->press({"space"});
    ASSERT_TRUE(client_->waitUntil([&] { return !cycleGrabbed(); }, 20s)) << "recording left the shortcuts on";
    input_->press(cycleKeys);
    // Recorded again with keys of its own, not saved yet.
    input_->press({"space"});
    input_->press({"Control_L", "Super_L", "l"});

    // Minimised, the editor comes back with "Edit Shortcuts…": the same window, its rows as they were.
    // Ctrl+S then saves the unsaved keys, and Ctrl+W closes the editor, which asks nothing once saved.
    minimise(*client_, x.get(), *editor);
    ASSERT_TRUE(client_->waitUntil([&] { return !isViewable(x.get(), *editor); }, 20s));
    ASSERT_TRUE(client_->activate(window_));
    ASSERT_TRUE(openTrayMenu()) << desktop_->qorlErrors();
    for (int i = 0; i < 5; ++i) input_->press({"Up"});
    input_->press({"Return"});
    ASSERT_TRUE(client_->waitUntil(
        [&] { return isViewable(x.get(), *editor) && activeWindow(x.get()) == *editor; }, 20s))
        << "the open editor was not brought back";
    EXPECT_EQ(clientTitled(x.get(), "Quoril Shortcuts"), *editor);
    input_->press({"Control_L", "s"});
    const std::filesystem::path config = desktop_->home() / ".config/qorl/config.json";
    ASSERT_TRUE(client_->waitUntil([&] { return fileText(config).find("\"ctrl+cmd+l\"") != std::string::npos; }, 20s))
        << fileText(config);
    EXPECT_EQ(fileText(config).find("\"ctrl+cmd+u\""), std::string::npos) << fileText(config);
    // A cycle would have made it a quarter of the screen. Its place is the window manager's: brought back
    // from minimised on a busy machine, openbox may place it anew.
    const Frame editorNow = client_->clientFrame(*editor);
    EXPECT_TRUE(editorNow.width == editorFrame.width && editorNow.height == editorFrame.height)
        << "the cycle ran on the editor: " << describe(editorFrame) << " became " << describe(editorNow);
    input_->press({"Control_L", "w"});
    ASSERT_TRUE(client_->waitUntil(
        [&] { return !clientTitled(x.get(), "Quoril Shortcuts").has_value(); }, 20s));

    // The new keys work at once; the old ones no longer do.
    ASSERT_TRUE(client_->activate(window_));
    input_->press(cycleKeys);
    ASSERT_TRUE(waitForFrame(quarter(0, 0))) << describe(frame());
    input_->press({"Control_L", "Super_L", "l"});
    EXPECT_TRUE(waitForFrame(workArea_)) << describe(frame());
    input_->press(cycleKeys);  // moved by another action since, so the cycle starts again
    ASSERT_TRUE(waitForFrame(quarter(0, 0))) << describe(frame());
    input_->press(maximiseKeys);
    client_->waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(near(frame(), quarter(0, 0))) << describe(frame());

    // Opened again: a new editor from the store, with nothing unsaved, so Ctrl+W closes it at once.
    const std::optional<xcb_window_t> again = openEditor(x.get());
    ASSERT_TRUE(again) << desktop_->qorlErrors();
    EXPECT_NE(*again, *editor);
    ASSERT_TRUE(client_->activate(*again));
    input_->press({"Control_L", "w"});
    EXPECT_TRUE(client_->waitUntil(
        [&] { return !clientTitled(x.get(), "Quoril Shortcuts").has_value(); }, 20s));
}

TEST_F(QorlEndToEnd, AShortcutMovesTheProgramsOwnEditorWindow) {
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(xcb_connect(desktop_->display().c_str(), nullptr),
                                                                      &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
    const std::optional<xcb_window_t> editor = openEditor(x.get());
    ASSERT_TRUE(editor) << desktop_->qorlErrors();
    ASSERT_TRUE(client_->activate(*editor));
    input_->press(maximiseKeys);
    EXPECT_TRUE(client_->waitUntil([&] { return near(client_->outerFrame(*editor), workArea_); }, 20s))
        << describe(client_->outerFrame(*editor));
}

TEST_F(QorlEndToEnd, LaunchAtLoginCreatesAndRemovesTheAutostartEntry) {
    const std::filesystem::path entry = desktop_->home() / ".config/autostart/qorl.desktop";
    const auto toggle = [&] {
        ASSERT_TRUE(openTrayMenu());
        input_->press({"Up"});  // from the bottom: Quit, then Launch at Login
        input_->press({"Up"});
        input_->press({"Return"});
    };
    toggle();
    ASSERT_TRUE(client_->waitUntil([&] { return std::filesystem::exists(entry); }, 20s));
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Exec=\"" + qorlProgram() + "\"\n"), std::string::npos) << text;

    toggle();
    EXPECT_TRUE(client_->waitUntil([&] { return !std::filesystem::exists(entry); }, 20s));
}

TEST_F(QorlEndToEnd, ASecondCopyOnTheSameDisplaySaysSoAndEnds) {
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_));
    const Finished second = runQorlToTheEnd(desktop_->environment(), 30s);
    EXPECT_NE(second.status, 0);
    EXPECT_EQ(second.standardError,
              "qorl: already running on display " + desktop_->display() + "; only one copy can run at a time\n");
}

class QorlWithoutTray : public QorlEndToEnd {
protected:
    void SetUp() override { start(false); }
};

TEST_F(QorlWithoutTray, ShortcutsWorkAndOneLineSaysHowToChangeThem) {
    ASSERT_TRUE(pressUntil(maximiseKeys, workArea_));
    const std::string errors = desktop_->qorlErrors();
    EXPECT_NE(errors.find("qorl: there is no system tray to show the menu in"), std::string::npos) << errors;
    EXPECT_NE(errors.find(".config/qorl/config.json"), std::string::npos) << errors;
}

// An 800 x 600 head with a 640 x 480 one to its right, and no tray.
class QorlOnTwoHeads : public QorlEndToEnd {
protected:
    void SetUp() override {
        if (!haveProgram("Xephyr")) GTEST_SKIP() << "Xephyr is not installed";
        start(false, {{800, 600}, {640, 480}});
    }

    // One press, and the frame it leads to.
    void pressAndExpect(const std::vector<std::string>& keys, const Frame& expected) {
        input_->press(keys);
        EXPECT_TRUE(waitForFrame(expected)) << "expected " << describe(expected) << ", got " << describe(frame());
    }
};

TEST_F(QorlOnTwoHeads, HalvesAndQuartersPressedAgainCrossToTheOtherHeadOnlyWithAcrossDisplays) {
    ASSERT_TRUE(pressUntil(maximiseKeys, {0, 0, 800, 600})) << describe(frame()) << desktop_->qorlErrors();
    const std::filesystem::path config = desktop_->home() / ".config/qorl/config.json";
    writeConfig(config, R"({ "acrossDisplays": true, "shortcuts": [
        { "keys": "ctrl+cmd+l", "action": { "type": "half", "side": "left" } },
        { "keys": "ctrl+cmd+r", "action": { "type": "half", "side": "right" } },
        { "keys": "ctrl+cmd+t", "action": { "type": "quarter", "corner": "topRight" } } ] })");
    const std::vector<std::string> left{"Control_L", "Super_L", "l"};
    const std::vector<std::string> right{"Control_L", "Super_L", "r"};
    // Pressed until the new file is in force: a press more finds no head to the left.
    ASSERT_TRUE(pressUntil(left, {0, 0, 400, 600})) << describe(frame()) << desktop_->qorlErrors();

    pressAndExpect(right, {400, 0, 400, 600});
    pressAndExpect(right, {800, 0, 320, 480});   // the left half of the smaller head
    pressAndExpect(right, {1120, 0, 320, 480});  // its right half
    input_->press(right);                        // the desktop's outer edge
    client_->waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(near(frame(), {1120, 0, 320, 480})) << "no wrap at the outer edge: " << describe(frame());
    pressAndExpect(left, {800, 0, 320, 480});
    pressAndExpect(left, {400, 0, 400, 600});
    const std::vector<std::string> topRight{"Control_L", "Super_L", "t"};
    pressAndExpect(topRight, {400, 0, 400, 300});
    pressAndExpect(topRight, {800, 0, 320, 240});

    // Without the setting, pressing again changes nothing.
    writeConfig(config, R"({ "shortcuts": [
        { "keys": "ctrl+cmd+k", "action": { "type": "half", "side": "right" } } ] })");
    const std::vector<std::string> newRight{"Control_L", "Super_L", "k"};
    ASSERT_TRUE(pressUntil(newRight, {1120, 0, 320, 480})) << describe(frame()) << desktop_->qorlErrors();
    input_->press(newRight);
    client_->waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(near(frame(), {1120, 0, 320, 480})) << describe(frame());
}

TEST(QorlWithoutDisplay, SaysItNeedsAnX11DisplayAndEnds) {
    const Finished run = runQorlToTheEnd({"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE="}, 30s);
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.standardError, "qorl: needs an X11 display, but DISPLAY is not set\n");
}

TEST(QorlWithoutDisplay, AWaylandSessionIsToldWhatToDoInsteadOfRunningUseless) {
    const Finished run = runQorlToTheEnd({"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-1"}, 30s);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.standardError.find("qorl: this is a Wayland session"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("`qorl run half left`"), std::string::npos) << run.standardError;
}

}  // namespace
}  // namespace qorl::testing
