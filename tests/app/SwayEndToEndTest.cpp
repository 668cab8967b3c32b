// The whole program on a real headless sway, started as a user starts it (`qorl`), with a real Wayland
// window (foot), a session bus of its own, and keys typed by wtype through sway's bindings: shortcuts
// move the window, a saved config rebinds, the editor's recording lets the keys through, one copy runs,
// the open windows saved as a layout come back, and quitting or sway's end leave nothing behind.
#include "platform/PollRunLoop.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

using namespace std::chrono_literals;

// Title bars and borders, so that the frame a shortcut places is more than the window's own rect.
constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1280x800 position 0 0\n"
    "default_border normal 2\n"
    "default_floating_border normal 2\n";

constexpr const char* kHalves = R"({"shortcuts": [
  {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
  {"keys": "ctrl+cmd+right", "action": {"type": "half", "side": "right"}}
]})";

struct Rect {
    long x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

Rect rectOf(const nlohmann::json& r) {
    return {r.value("x", 0L), r.value("y", 0L), r.value("width", 0L), r.value("height", 0L)};
}

const std::vector<std::string> kCtrlSuperLeft{"-M", "logo", "-M", "ctrl", "-k", "Left", "-m", "ctrl", "-m", "logo"};
const std::vector<std::string> kCtrlSuperRight{"-M", "logo", "-M", "ctrl", "-k", "Right", "-m", "ctrl", "-m", "logo"};

class SwayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        sway = testing::HeadlessSway::start(kSwayConfig, whyNot);
        if (!sway) GTEST_SKIP() << whyNot;
        for (const char* program : {"wtype", "foot", "dbus-daemon"}) {
            if (std::system((std::string("command -v ") + program + " >/dev/null").c_str()) != 0) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        auto connected = I3IpcClient::connect(sway->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        ipc = std::move(connected).value();

        const std::string bus = "unix:path=" + (sway->runtimeFolder() / "bus").string();
        busVariable = "DBUS_SESSION_BUS_ADDRESS=" + bus;
        ASSERT_TRUE(sway->startClient({"dbus-daemon", "--session", "--nofork", "--address=" + bus}, whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return testing::acceptsConnections(sway->runtimeFolder() / "bus"); }));

        // A keyboard for the whole session, as a real seat has: without one, every wtype brings the first
        // keyboard, and a client that binds it only when told may miss the keys that follow at once.
        ASSERT_TRUE(sway->startClient({"wtype", "-s", "600000"}, whyNot)) << whyNot;
        writeConfig(kHalves);
        ASSERT_TRUE(sway->startClient(testing::footWindowCommand(), whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return focusedWindow().has_value(); }, 10s)) << "foot opened no window";
        footId = focusedWindow()->value("id", 0UL);
    }

    void TearDown() override {
        ipc.reset();
        sway.reset();
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    void writeConfig(const std::string& text) { sway->writeConfig(text); }

    // What the program notes of the key bindings it holds; empty when it holds none.
    std::string bindingsNote() const {
        std::ifstream in(sway->runtimeFolder() /
                         ("qorl-bindings-" + std::filesystem::path(sway->socketPath()).filename().string()));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::optional<pid_t> startQorl() {
        std::string whyNot;
        auto pid = sway->startClient({QORL_PROGRAM}, whyNot, {busVariable});
        EXPECT_TRUE(pid) << whyNot;
        return pid;
    }

    // Starts the program and waits until its shortcuts are bound.
    void startQorlAndWaitForBindings() {
        qorl = startQorl();
        ASSERT_TRUE(qorl);
        ASSERT_TRUE(eventually([&] { return bindingsNote().find("Mod4+Ctrl+Left") != std::string::npos; }, 10s))
            << "no bindings made; the program said:\n"
            << sway->clientOutput("qorl");
    }

    void type(const std::vector<std::string>& keys) {
        std::vector<std::string> argv{"wtype"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        std::string whyNot;
        ASSERT_TRUE(sway->runClient(argv, 5, whyNot)) << whyNot;
    }

    std::optional<nlohmann::json> focusedWindow() { return findNode([](const nlohmann::json& n) {
        return n.value("focused", false) && n.contains("pid");
    }); }

    std::optional<nlohmann::json> findNode(const std::function<bool(const nlohmann::json&)>& matches) {
        const auto tree = ipc->request(I3MessageType::getTree, "");
        if (!tree) return std::nullopt;
        std::optional<nlohmann::json> found;
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
            if (found || !node.is_object()) return;
            if (matches(node)) found = node;
            for (const char* key : {"nodes", "floating_nodes"}) {
                if (node.contains(key)) for (const auto& child : node[key]) walk(child);
            }
        };
        walk(*tree);
        return found;
    }

    // A window's frame as a user sees it: its rect with the title bar above.
    std::optional<Rect> frameOf(const std::function<bool(const nlohmann::json&)>& matches) {
        const auto node = findNode(matches);
        if (!node) return std::nullopt;
        Rect frame = rectOf((*node)["rect"]);
        const long title = rectOf((*node)["deco_rect"]).height;
        frame.y -= title;
        frame.height += title;
        return frame;
    }
    std::optional<Rect> frameOfId(std::uint64_t id) {
        return frameOf([&](const nlohmann::json& n) { return n.value("id", 0UL) == id; });
    }
    std::optional<Rect> footFrame() { return frameOfId(footId); }
    std::optional<Rect> appFrame(const std::string& appId) {
        return frameOf([&](const nlohmann::json& n) { return n.value("app_id", nlohmann::json()) == appId; });
    }
    std::optional<Rect> titledFrame(const std::string& title) {
        return frameOf([&](const nlohmann::json& n) { return n.value("name", nlohmann::json()) == title; });
    }

    // Opens foot under another app id, and waits until sway has its window.
    void openFoot(const std::string& appId) {
        std::vector<std::string> command = testing::footWindowCommand();
        command.insert(command.begin() + 1, "--app-id=" + appId);
        std::string whyNot;
        ASSERT_TRUE(sway->startClient(command, whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return appFrame(appId).has_value(); }, 10s)) << "foot opened no " << appId;
    }

    bool footLandsOn(const Rect& expected) {
        return eventually([&] { return footFrame() == expected; }, 3s);
    }

    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessSway> sway;
    std::unique_ptr<I3IpcClient> ipc;
    std::string busVariable;
    std::uint64_t footId = 0;
    std::optional<pid_t> qorl;
};

const Rect kLeftHalf{0, 0, 640, 800};
const Rect kRightHalf{640, 0, 640, 800};

TEST_F(SwayEndToEnd, ShortcutsMoveTheWindowAndASavedConfigRebindsThem) {
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());
    EXPECT_NE(sway->clientOutput("qorl").find("qorl: working with sway through its socket " + sway->socketPath()),
              std::string::npos);

    type(kCtrlSuperLeft);
    EXPECT_TRUE(footLandsOn(kLeftHalf)) << "foot is at " << *footFrame();
    type(kCtrlSuperRight);
    EXPECT_TRUE(footLandsOn(kRightHalf)) << "foot is at " << *footFrame();

    writeConfig(R"({"shortcuts": [{"keys": "alt+cmd+left", "action": {"type": "half", "side": "left"}}]})");
    ASSERT_TRUE(eventually([&] { return bindingsNote() == "Mod4+Mod1+Left\n"; }))
        << "the bindings noted: " << bindingsNote();
    // The old keys reach the window now; the new ones move it.
    type(kCtrlSuperLeft);
    type({"-M", "logo", "-M", "alt", "-k", "Left", "-m", "alt", "-m", "logo"});
    EXPECT_TRUE(footLandsOn(kLeftHalf)) << "foot is at " << *footFrame();
    const auto oldBinding = ipc->runCommand("unbindsym Group1+Mod4+Ctrl+Left");
    ASSERT_TRUE(oldBinding);
    EXPECT_FALSE((*oldBinding)[0].success) << "the old binding is still there";
}

TEST_F(SwayEndToEnd, OneCopyRunsAndQuittingRemovesItsBindings) {
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());

    // Started again, the program brings up the running copy's editor, focused, and ends with success.
    const auto second = startQorl();
    ASSERT_TRUE(second);
    const auto secondStatus = sway->clientStatusWithin(*second, 10);
    ASSERT_TRUE(secondStatus) << "a second copy kept running";
    EXPECT_EQ(WEXITSTATUS(*secondStatus), 0) << sway->clientOutput("qorl");
    EXPECT_TRUE(eventually([&] {
        return frameOf([](const nlohmann::json& n) {
                   return n.value("name", "") == "Quoril Shortcuts" && n.value("focused", false);
               }).has_value();
    }, 10s)) << "the running copy's editor did not come up focused; the program said:\n" << sway->clientOutput("qorl");

    // The first copy still works, then quits as the session's end asks it to.
    ASSERT_TRUE(ipc->runCommand("[con_id=" + std::to_string(footId) + "] focus"));
    type(kCtrlSuperLeft);
    EXPECT_TRUE(footLandsOn(kLeftHalf));
    ::kill(*qorl, SIGTERM);
    const auto status = sway->clientStatusWithin(*qorl, 5);
    ASSERT_TRUE(status) << "qorl did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(bindingsNote(), "");
    type(kCtrlSuperRight);
    EXPECT_FALSE(footLandsOn(kRightHalf)) << "a binding outlived the program";
}

TEST_F(SwayEndToEnd, TheEditorsRecordingLetsTheKeysThroughUntilItEnds) {
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());
    std::string whyNot;
    ASSERT_TRUE(sway->runClient({QORL_PROGRAM, "edit"}, 10, whyNot)) << whyNot;
    // sway focuses the new editor window; its first row's recorder has the keyboard.
    ASSERT_TRUE(eventually([&] {
        const auto focused = focusedWindow();
        return focused && focused->value("id", 0UL) != footId;
    }, 10s)) << "no editor window took the focus";

    type({"-k", "space"});
    ASSERT_TRUE(eventually([&] { return bindingsNote().empty(); }))
        << "recording kept the bindings; the program said:\n" << sway->clientOutput("qorl");
    // While it records, the keys go to the editor, not to a binding that would move its window. The frame
    // counts the title bar, which sway may give the new window meanwhile.
    const auto editor = focusedWindow();
    ASSERT_TRUE(editor);
    const std::uint64_t editorId = editor->value("id", 0UL);
    const auto before = frameOfId(editorId);
    type(kCtrlSuperRight);
    ASSERT_TRUE(eventually([&] { return bindingsNote().find("Mod4+Ctrl+Left") != std::string::npos; }))
        << "the bindings did not come back when the recording ended";
    ASSERT_TRUE(before);
    EXPECT_EQ(frameOfId(editorId), before);
}

constexpr const char* kAppPlaces = R"({"shortcuts": [
  {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}}],
 "apps": [{"app": "org.quoril.Chat.desktop", "action": {"type": "half", "side": "right"}}],
 "layouts": [{"name": "coding", "keys": "ctrl+alt+1", "places": [
   {"app": "org.quoril.editor", "action": {"type": "half", "side": "left"}},
   {"app": "org.quoril.Term", "action": {"type": "quarter", "corner": "topRight"}},
   {"app": "foot", "action": {"type": "quarter", "corner": "bottomRight"}}]}]})";

TEST_F(SwayEndToEnd, ARuleTakesANewWindowOfItsAppToItsPlace) {
    writeConfig(kAppPlaces);
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());
    ASSERT_NO_FATAL_FAILURE(openFoot("org.quoril.chat"));
    EXPECT_TRUE(eventually([&] { return appFrame("org.quoril.chat") == kRightHalf; }, 3s))
        << "the new window is at " << *appFrame("org.quoril.chat");
    EXPECT_NE(footFrame(), kRightHalf) << "the window of another app moved";

    // Another window of the app, with a dialog: the window is placed, the dialog left where sway put it.
    std::string whyNot;
    ASSERT_TRUE(sway->startClient({QORL_TEST_WINDOW, "--app-id", "org.quoril.Chat", "--dialog", "chat"}, whyNot,
                                  {"QT_QPA_PLATFORM=wayland"}))
        << whyNot;
    ASSERT_TRUE(eventually([&] { return titledFrame("chat dialog").has_value(); }, 10s)) << "the dialog never opened";
    EXPECT_TRUE(eventually([&] { return titledFrame("chat") == kRightHalf; }, 3s))
        << "the window is at " << *titledFrame("chat");
    eventually([] { return false; }, 300ms);
    const Rect dialog = *titledFrame("chat dialog");
    EXPECT_TRUE(dialog.width < 320 && dialog.height < 320) << "the dialog was placed: " << dialog;
}

TEST_F(SwayEndToEnd, ALayoutsKeyPlacesTheWindowsOfThreeApps) {
    writeConfig(kAppPlaces);
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());
    ASSERT_NO_FATAL_FAILURE(openFoot("org.quoril.Editor"));
    ASSERT_NO_FATAL_FAILURE(openFoot("org.quoril.Term"));
    ASSERT_TRUE(eventually([&] { return bindingsNote().find("Mod1+Ctrl+1\n") != std::string::npos; }))
        << "the layout's keys are not bound: " << bindingsNote();
    type({"-M", "ctrl", "-M", "alt", "-k", "1", "-m", "alt", "-m", "ctrl"});
    const Rect topRight{640, 0, 640, 400};
    const Rect bottomRight{640, 400, 640, 400};
    EXPECT_TRUE(eventually([&] {
        return appFrame("org.quoril.Editor") == kLeftHalf && appFrame("org.quoril.Term") == topRight &&
               footFrame() == bottomRight;
    }, 3s)) << "editor at " << *appFrame("org.quoril.Editor") << ", terminal at " << *appFrame("org.quoril.Term")
            << ", foot at " << *footFrame() << "; the program said:\n" << sway->clientOutput("qorl");
}

// Placed by a layout and one by hand, the windows are saved as a new layout, scrambled, and put back by it.
TEST_F(SwayEndToEnd, TheOpenWindowsSavedAsALayoutComeBackWhereTheyWere) {
    writeConfig(kAppPlaces);
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());
    ASSERT_NO_FATAL_FAILURE(openFoot("org.quoril.Editor"));
    ASSERT_NO_FATAL_FAILURE(openFoot("org.quoril.Term"));
    std::string whyNot;
    ASSERT_TRUE(sway->runClient({QORL_PROGRAM, "layout", "coding"}, 10, whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] {
        return appFrame("org.quoril.Editor") == kLeftHalf && appFrame("org.quoril.Term") == Rect{640, 0, 640, 400} &&
               footFrame() == Rect{640, 400, 640, 400};
    }, 10s)) << "editor at " << *appFrame("org.quoril.Editor") << ", terminal at " << *appFrame("org.quoril.Term");
    // foot on a frame of its own, through the running program.
    const auto focus = ipc->runCommand("[con_id=" + std::to_string(footId) + "] focus");
    ASSERT_TRUE(focus && (*focus)[0].success);
    ASSERT_TRUE(sway->runClient({QORL_PROGRAM, "run", "custom", "0.1", "0.2", "0.4", "0.375"}, 10, whyNot)) << whyNot;
    ASSERT_TRUE(eventually([&] { return footFrame() == Rect{128, 340, 512, 300}; }, 10s)) << "foot at " << *footFrame();
    const std::vector<std::string> apps{"org.quoril.Editor", "org.quoril.Term", "foot"};
    std::vector<Rect> saved;
    for (const std::string& app : apps) saved.push_back(*appFrame(app));

    ASSERT_TRUE(sway->runClient({QORL_PROGRAM, "layout", "save", "work"}, 10, whyNot))
        << whyNot << sway->clientOutput("qorl");
    std::ifstream file(sway->home() / ".config/qorl/config.json");
    const nlohmann::json config = nlohmann::json::parse(file);
    ASSERT_EQ(config["layouts"].size(), 2u) << config.dump();
    const nlohmann::json& work = config["layouts"][1];
    EXPECT_EQ(work["name"], "work");
    EXPECT_FALSE(work.contains("keys"));
    // The most recently focused first; named places where the windows are on one.
    std::vector<std::string> saidApps, types;
    for (const auto& place : work["places"]) {
        saidApps.push_back(place["app"]);
        types.push_back(place["action"]["type"]);
    }
    std::sort(saidApps.begin(), saidApps.end());
    EXPECT_EQ(saidApps, (std::vector<std::string>{"foot", "org.quoril.Editor", "org.quoril.Term"}));
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i], work["places"][i]["app"] == "foot" ? "custom"
                            : work["places"][i]["app"] == "org.quoril.Term" ? "quarter" : "half")
            << work.dump();
    }

    // Scrambled through the program, each window focused in turn.
    for (const std::string& app : apps) {
        const auto focused = ipc->runCommand("[app_id=\"^" + app + "$\"] focus");
        ASSERT_TRUE(focused && (*focused)[0].success) << app;
        ASSERT_TRUE(sway->runClient({QORL_PROGRAM, "run", "custom", "0.2", "0.3", "0.25", "0.25"}, 10, whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return appFrame(app) == Rect{256, 360, 320, 200}; }, 10s)) << app << " at " << *appFrame(app);
    }
    ASSERT_TRUE(sway->runClient({QORL_PROGRAM, "layout", "work"}, 10, whyNot)) << whyNot;
    const auto within = [](const Rect& a, const Rect& b) {
        return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
               std::abs(a.height - b.height) <= 1;
    };
    EXPECT_TRUE(eventually([&] {
        for (std::size_t i = 0; i < apps.size(); ++i) {
            if (!within(*appFrame(apps[i]), saved[i])) return false;
        }
        return true;
    }, 10s)) << "editor at " << *appFrame(apps[0]) << " for " << saved[0] << ", terminal at " << *appFrame(apps[1])
            << " for " << saved[1] << ", foot at " << *appFrame(apps[2]) << " for " << saved[2];
}

TEST_F(SwayEndToEnd, TheProgramEndsWhenSwayDoes) {
    ASSERT_NO_FATAL_FAILURE(startQorlAndWaitForBindings());
    ASSERT_TRUE(sway->endSway());
    const auto status = sway->clientStatusWithin(*qorl, 5);
    ASSERT_TRUE(status) << "qorl kept running without its compositor";
    EXPECT_TRUE(WIFEXITED(*status)) << "qorl ended by signal " << WTERMSIG(*status);
}

}  // namespace
}  // namespace qorl::sway
