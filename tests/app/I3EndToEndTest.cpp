// The whole program on i3 under Xvfb: the keys are X11 grabs, and a shortcut puts a tiled window on its
// frame through i3's IPC, where an EWMH request would leave it in the layout.
#include "platform/PollRunLoop.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "tests/app/QorlDesktop.hpp"
#include "tests/platform/TestClient.hpp"
#include "tests/platform/i3/I3OnXvfb.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

// The frame of the container holding X window `xid`: on i3 its rect holds title bar and borders.
std::optional<Frame> containerFrame(const nlohmann::json& node, xcb_window_t xid) {
    if (!node.is_object()) return std::nullopt;
    const auto window = node.find("window");
    if (window != node.end() && window->is_number() && window->get<xcb_window_t>() == xid) {
        const auto& r = node["rect"];
        return Frame{r.value("x", 0.0), r.value("y", 0.0), r.value("width", 0.0), r.value("height", 0.0)};
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(key, nlohmann::json::array())) {
            if (auto frame = containerFrame(child, xid)) return frame;
        }
    }
    return std::nullopt;
}

class I3EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        desktop = I3OnXvfb::start({}, whyNot);
        if (!desktop) GTEST_SKIP() << whyNot;
        auto connected = I3IpcClient::connect(desktop->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        ipc = std::move(connected).value();
        std::string pattern = (std::filesystem::temp_directory_path() / "qorl-i3-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        std::filesystem::create_directories(home / ".config/qorl");
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        std::ofstream(home / ".config/qorl/config.json") << R"({"shortcuts": [
          {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
          {"keys": "ctrl+cmd+right", "action": {"type": "half", "side": "right"}}
        ]})";
    }

    void TearDown() override {
        qorl = testing::ChildProcess();
        ipc.reset();
        desktop.reset();
        if (!home.empty()) std::filesystem::remove_all(home);
    }

    std::string qorlOutput() const {
        std::ifstream in(home / "qorl.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    std::optional<Frame> frameOf(xcb_window_t xid) {
        const auto tree = ipc->request(I3MessageType::getTree, "");
        return tree ? containerFrame(*tree, xid) : std::nullopt;
    }

    void startQorl() {
        qorl = testing::ChildProcess({testing::qorlProgram()},
                                     {"DISPLAY=" + desktop->display(), "HOME=" + home.string(),
                                      "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "DBUS_SESSION_BUS_ADDRESS="},
                                     (home / "qorl.log").string());
    }

    // Two tiled windows, so that the one moved would be half of the layout anyway, but not the half a press
    // asks for; the second of them, once i3 has it in its tree.
    xcb_window_t tiledWindowBesideAnother(testing::TestClient& x) {
        x.createWindow({});
        const xcb_window_t moved = x.createWindow({});
        EXPECT_TRUE(eventually([&] { return frameOf(moved).has_value(); }, 10s));
        return moved;
    }

    // Presses the keys once the program holds them, and waits for the window to be on `expected`. A program
    // built with sanitizers on a busy machine may take many seconds to take its keys.
    ::testing::AssertionResult press(const std::vector<std::string>& keys, xcb_window_t xid, const Frame& expected) {
        testing::Input input(desktop->display());
        if (!input.waitUntilHeldElsewhere(keys, 60s)) return ::testing::AssertionFailure() << "qorl never took the keys";
        input.press(keys);
        if (eventually([&] { return frameOf(xid) == expected; }, 10s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the press did not move the window there";
    }

    PollRunLoop loop;
    std::unique_ptr<I3OnXvfb> desktop;
    std::unique_ptr<I3IpcClient> ipc;
    std::filesystem::path home;
    testing::ChildProcess qorl;
};

TEST_F(I3EndToEnd, AShortcutPutsATiledWindowOnItsHalfThroughI3) {
    testing::TestClient x(desktop->display(), false);
    ASSERT_TRUE(x.connected());
    const xcb_window_t moved = tiledWindowBesideAnother(x);

    startQorl();

    EXPECT_TRUE(press({"Control_L", "Super_L", "Left"}, moved, Frame{0, 0, 640, 800}))
        << "the window is at " << (frameOf(moved) ? testing::describe(*frameOf(moved)) : "nowhere") << "; qorl said:\n"
        << qorlOutput();
    EXPECT_TRUE(press({"Control_L", "Super_L", "Right"}, moved, Frame{640, 0, 640, 800}))
        << "qorl said:\n" << qorlOutput();
    EXPECT_NE(qorlOutput().find("moving windows through i3's socket " + desktop->socketPath()), std::string::npos)
        << qorlOutput();
}

// i3 closes its socket when it restarts in place and keeps its windows: the program connects to the new i3 and
// its shortcuts move windows through it again.
TEST_F(I3EndToEnd, AfterI3RestartsInPlaceTheShortcutsMoveWindowsThroughItAgain) {
    testing::TestClient x(desktop->display(), false);
    ASSERT_TRUE(x.connected());
    const xcb_window_t moved = tiledWindowBesideAnother(x);
    startQorl();
    ASSERT_TRUE(press({"Control_L", "Super_L", "Left"}, moved, Frame{0, 0, 640, 800})) << qorlOutput();

    // i3 answers a restart by closing every connection before it runs again.
    (void)ipc->runCommand("restart");
    ASSERT_TRUE(eventually([&] { return qorlOutput().find("qorl: connected to i3 again") != std::string::npos; }, 20s))
        << qorlOutput();
    auto connected = I3IpcClient::connect(desktop->socketPath(), loop);
    ASSERT_TRUE(connected) << connected.error();
    ipc = std::move(connected).value();

    EXPECT_TRUE(press({"Control_L", "Super_L", "Right"}, moved, Frame{640, 0, 640, 800})) << qorlOutput();
    EXPECT_TRUE(qorl.running()) << qorlOutput();
}

// The display going away ends the program with status 1 and a line saying so, whatever i3's socket did first:
// the program's own line, or the toolkit's when its connection to the same display notices first.
TEST_F(I3EndToEnd, TheDisplayGoingAwayEndsTheProgramSayingSo) {
    startQorl();
    testing::Input input(desktop->display());
    ASSERT_TRUE(input.waitUntilHeldElsewhere({"Control_L", "Super_L", "Left"}, 60s)) << qorlOutput();

    ipc.reset();
    desktop.reset();
    EXPECT_EQ(qorl.waitForExit(10s), 1) << qorlOutput();
    const std::string said = qorlOutput();
    EXPECT_TRUE(said.find("qorl: the connection to the X display was lost; quitting\n") != std::string::npos ||
                said.find("The X11 connection broke") != std::string::npos)
        << said;
}

}  // namespace
}  // namespace qorl::sway
