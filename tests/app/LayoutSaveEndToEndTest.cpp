// `qorl layout save` through the built program on Xvfb with openbox and a session bus: windows placed by shortcuts
// and by hand saved as named and custom places, put back by the layout's name and its keys, a name refused unless
// replaced, and no program running.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include "actions/ActionResolver.hpp"
#include "actions/CoordinateConverter.hpp"
#include "config/ConfigParser.hpp"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

using namespace std::chrono_literals;
using A = Action;

constexpr double kGaps = 8;

constexpr const char* kConfig = R"({
  "gaps": 8,
  "shortcuts": [
    { "keys": "ctrl+cmd+h", "action": { "type": "half", "side": "left" } },
    { "keys": "ctrl+cmd+l", "action": { "type": "half", "side": "right" } },
    { "keys": "ctrl+cmd+k", "action": { "type": "quarter", "corner": "topRight" } }
  ]
})";

const std::vector<std::string> kHalfLeft{"Control_L", "Super_L", "h"};
const std::vector<std::string> kHalfRight{"Control_L", "Super_L", "l"};
const std::vector<std::string> kQuarterTopRight{"Control_L", "Super_L", "k"};
const std::vector<std::string> kSavedKeys{"Control_L", "Alt_L", "5"};

WindowOptions appWindow(const std::string& windowClass, const std::string& title, Frame frame) {
    WindowOptions options{frame};
    options.instance = windowClass;
    options.windowClass = windowClass;
    options.title = title;
    return options;
}

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LayoutSaveOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "dbus-daemon"}) {
            if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        auto desktop = Desktop::start(/*withTray=*/false, /*withSessionBus=*/true);
        ASSERT_TRUE(desktop) << "the desktop did not start";
        desktop_.emplace(std::move(*desktop));
        client_ = std::make_unique<TestClient>(desktop_->display(), true);
        input_ = std::make_unique<Input>(desktop_->display());
        const std::optional<Frame> area = client_->workArea();
        ASSERT_TRUE(area);
        workArea_ = *area;
        std::filesystem::create_directories(configPath().parent_path());
        writeConfig(configPath(), kConfig);
    }

    void startQorl() {
        ASSERT_TRUE(desktop_->startQorl());
        ASSERT_TRUE(client_->waitUntil([&] { return qorl({"reload"}).status == 0; }, 20s)) << desktop_->qorlErrors();
    }

    void TearDown() override {
        if (desktop_ && started_) {
            EXPECT_TRUE(desktop_->qorlRunning()) << "qorl ended; its errors:\n" << desktop_->qorlErrors();
        }
    }

    std::filesystem::path configPath() const { return desktop_->home() / ".config/qorl/config.json"; }

    Finished qorl(const std::vector<std::string>& arguments) { return runQorlToTheEnd(desktop_->environment(), 20s, arguments); }

    // Where the action puts a window on the work area with the gaps, in desktop coordinates: flipped about the
    // work area's own middle, which leaves it where it is.
    Frame placed(const Action& action) const {
        const double flip = 2 * workArea_.y + workArea_.height;
        const Frame visible = CoordinateConverter::convert(workArea_, flip);
        return CoordinateConverter::convert(*ActionResolver::rect(action, visible, kGaps), flip);
    }

    // Focuses the window and presses the keys until it is on the frame: the keys are grabbed soon after the start.
    ::testing::AssertionResult pressUntil(xcb_window_t window, const std::vector<std::string>& keys, const Frame& frame) {
        if (!client_->activate(window)) return ::testing::AssertionFailure() << "the window took no focus";
        for (int attempt = 0; attempt < 40; ++attempt) {
            input_->press(keys);
            if (client_->waitUntil([&] { return near(client_->outerFrame(window), frame); }, 500ms)) {
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "at " << describe(client_->outerFrame(window)) << ", not "
                                             << describe(frame) << "\n" << desktop_->qorlErrors();
    }

    ::testing::AssertionResult allBack(const std::vector<Frame>& frames, std::chrono::milliseconds timeout) {
        const bool back = client_->waitUntil(
            [&] {
                for (std::size_t i = 0; i < apps_.size(); ++i) {
                    if (!near(client_->outerFrame(apps_[i]), frames[i])) return false;
                }
                return true;
            },
            timeout);
        if (back) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        for (std::size_t i = 0; i < apps_.size(); ++i) {
            failure << describe(client_->outerFrame(apps_[i])) << " for " << describe(frames[i]) << "; ";
        }
        return failure;
    }

    void scramble() {
        for (std::size_t i = 0; i < apps_.size(); ++i) {
            const double step = 40.0 * static_cast<double>(i);
            ASSERT_TRUE(client_->moveResize(apps_[i], {60 + step, 80 + step, 300, 240}));
        }
    }

    QorlConfig savedConfig() {
        const auto config = ConfigParser::parse(readWhole(configPath()));
        EXPECT_TRUE(config) << config.error().description();
        return config ? *config : QorlConfig{};
    }

    std::optional<Desktop> desktop_;
    std::unique_ptr<TestClient> client_;
    std::unique_ptr<Input> input_;
    Frame workArea_;
    bool started_ = false;
    std::vector<xcb_window_t> apps_;  // editor, terminal, browser
};

TEST_F(LayoutSaveOnX11, TheWindowsAreSavedAsNamedPlacesWhereTheyCanAndPutBackWithinAPixel) {
    startQorl();
    started_ = true;
    if (HasFatalFailure()) return;
    // Left out: a window with no class, and a dialog.
    client_->createWindow(appWindow("", "nameless\x1b[2J", {400, 400, 200, 150}));
    WindowOptions dialog = appWindow("editor", "Open File", {300, 300, 320, 200});
    dialog.windowType = "_NET_WM_WINDOW_TYPE_DIALOG";
    client_->createWindow(dialog);
    for (const char* app : {"editor", "terminal", "browser"}) {
        apps_.push_back(client_->createWindow(appWindow(app, std::string(app) + " window", {150, 120, 420, 310})));
    }
    ASSERT_TRUE(pressUntil(apps_[0], kHalfLeft, placed(A::half(A::Side::left))));
    ASSERT_TRUE(pressUntil(apps_[1], kQuarterTopRight, placed(A::quarter(A::Corner::topRight))));
    ASSERT_TRUE(client_->activate(apps_[2]));
    ASSERT_TRUE(client_->moveResize(apps_[2], {233, 177, 511, 333}));
    std::vector<Frame> saved;
    for (xcb_window_t w : apps_) saved.push_back(client_->outerFrame(w));
    // The program's own editor, open while saving, is no window of the layout.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(xcb_connect(desktop_->display().c_str(), nullptr),
                                                                      xcb_disconnect);
    ASSERT_EQ(qorl({"edit"}).status, 0);
    ASSERT_TRUE(client_->waitUntil([&] { return clientTitled(x.get(), "Quoril Shortcuts").has_value(); }, 20s));

    const Finished save = qorl({"layout", "save", "work", "ctrl+alt+5"});
    ASSERT_EQ(save.status, 0) << save.standardError;
    EXPECT_NE(save.standardError.find("editor\tLeft Half\n"), std::string::npos) << save.standardError;
    EXPECT_NE(save.standardError.find("terminal\tTop Right Quarter\n"), std::string::npos) << save.standardError;
    const std::string leftOut = R"(the window 'nameless\x1b[2J' has no app id, so the layout 'work' leaves it out)";
    EXPECT_NE(save.standardError.find("left out: " + leftOut + "\n"), std::string::npos) << save.standardError;
    EXPECT_TRUE(desktop_->waitForError("qorl: " + leftOut + "\n", 5s)) << desktop_->qorlErrors();

    const QorlConfig config = savedConfig();
    ASSERT_EQ(config.layouts.size(), 1u);
    const Layout& layout = config.layouts[0];
    EXPECT_EQ(layout.name, "work");
    EXPECT_EQ(layout.keys, "ctrl+alt+5");
    // The most recently focused first (the editor aside), so that an app listed twice gets its windows back in order.
    ASSERT_EQ(layout.places.size(), 3u);
    EXPECT_EQ(layout.places[0].app, "browser");
    ASSERT_EQ(layout.places[0].action.kind(), A::Kind::custom);
    const double fraction = layout.places[0].action.customRect().x;
    EXPECT_DOUBLE_EQ(fraction, std::round(fraction * 10000) / 10000);
    EXPECT_EQ(layout.places[1].app, "terminal");
    EXPECT_EQ(layout.places[1].action, A::quarter(A::Corner::topRight));
    EXPECT_EQ(layout.places[2].app, "editor");
    EXPECT_EQ(layout.places[2].action, A::half(A::Side::left));
    EXPECT_EQ(layout.places[2].display, std::nullopt) << "one display: none named";
    // The rest of the configuration as it was.
    EXPECT_EQ(config.gaps, kGaps);
    EXPECT_EQ(config.shortcuts.size(), 3u);

    scramble();
    const Finished run = qorl({"layout", "work"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(allBack(saved, 10s));

    // The saved keys work at once.
    scramble();
    bool byKeys = false;
    for (int attempt = 0; attempt < 40 && !byKeys; ++attempt) {
        input_->press(kSavedKeys);
        byKeys = allBack(saved, 500ms);
    }
    EXPECT_TRUE(byKeys) << allBack(saved, 0ms).message() << desktop_->qorlErrors();
}

TEST_F(LayoutSaveOnX11, AnExistingNameIsRefusedInOneLineAndReplacedWithReplace) {
    startQorl();
    started_ = true;
    if (HasFatalFailure()) return;
    for (const char* app : {"editor", "terminal"}) {
        apps_.push_back(client_->createWindow(appWindow(app, std::string(app) + " window", {150, 120, 420, 310})));
    }
    ASSERT_TRUE(pressUntil(apps_[0], kHalfLeft, placed(A::half(A::Side::left))));
    ASSERT_EQ(qorl({"layout", "save", "work", "ctrl+alt+5"}).status, 0);
    const std::string before = readWhole(configPath());

    ASSERT_TRUE(pressUntil(apps_[0], kHalfRight, placed(A::half(A::Side::right))));
    // Told apart by more than case, as every layout's name.
    const Finished again = qorl({"layout", "save", "Work"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.standardError, "qorl: There is a layout called 'work' already. Add --replace to replace it.\n");
    EXPECT_EQ(readWhole(configPath()), before);

    const Finished replaced = qorl({"layout", "save", "--replace", "Work"});
    EXPECT_EQ(replaced.status, 0) << replaced.standardError;
    const QorlConfig config = savedConfig();
    ASSERT_EQ(config.layouts.size(), 1u);
    EXPECT_EQ(config.layouts[0].name, "Work");
    EXPECT_EQ(config.layouts[0].keys, "ctrl+alt+5") << "no new keys: the layout's own are kept";
    ASSERT_FALSE(config.layouts[0].places.empty());
    EXPECT_EQ(config.layouts[0].places[0].app, "editor");
    EXPECT_EQ(config.layouts[0].places[0].action, A::half(A::Side::right));
}

TEST_F(LayoutSaveOnX11, WithNoProgramRunningItSaysSoInOneLine) {
    const Finished save = qorl({"layout", "save", "work"});
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(save.standardError, "qorl: qorl is not running; start it with `qorl` first\n");
    EXPECT_EQ(readWhole(configPath()), kConfig);
}

}  // namespace
}  // namespace qorl::testing
