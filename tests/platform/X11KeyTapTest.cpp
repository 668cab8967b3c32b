// The shortcut listener on a shared X connection: key presses through it, and a display that goes away.
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11KeyTap.hpp"
#include "tests/platform/KeyTapTestSupport.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {
namespace {

using testing::Desk;
using testing::XServer;

const std::string kRetryLine = "qorl: failed to create event tap (Accessibility permission missing?), retrying\n";

// A listener on the test's own connection to a private display, read on a poll loop as the program reads its own.
class X11KeyTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = XServer::startXvfb(640, 480);
        ASSERT_TRUE(server);
        connection = x11::X11Connection::open(server->display().c_str());
        ASSERT_TRUE(connection);
        watch = connection->watch(loop);
        manager.emplace([this](const ShortcutBinding& b) { fired.push_back(b.keys); },
                        [this, taps = x11KeyTapFactory(*connection)](KeyTapClient& client) {
                            ++attempts;
                            auto tap = taps(client);
                            if (tap) ++created;
                            return tap;
                        },
                        loop, [this](std::string_view line) { log.emplace_back(line); });
    }

    // Presses control+super+up on the display and runs the loop until the listener has fired once more.
    bool shortcutFires() {
        Desk desk(server->display());
        const std::size_t before = fired.size();
        desk.chord({XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up});
        return loop.runUntil([&] { return fired.size() > before; }, testing::kStartTimeout);
    }

    // Serves the loop until done() holds; counts the rounds in which some callback ran.
    bool serveUntil(const std::function<bool()>& done, int* busyRounds = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + testing::kStartTimeout;
        while (!done()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (loop.runOnce(left) && busyRounds) ++*busyRounds;
        }
        return true;
    }

    PollRunLoop loop;
    std::optional<XServer> server;
    std::unique_ptr<x11::X11Connection> connection;
    std::unique_ptr<RunLoopRegistration> watch;
    int attempts = 0;
    int created = 0;
    std::vector<std::string> fired;
    std::vector<std::string> log;
    std::optional<HotKeyManager> manager;
};

TEST_F(X11KeyTapTest, KeyPressesArriveThroughTheSharedConnection) {
    manager->registerAll({{"ctrl+cmd+up", Action::fullscreen()}});
    ASSERT_EQ(created, 1);
    EXPECT_TRUE(shortcutFires());
    EXPECT_TRUE(log.empty());
}

TEST_F(X11KeyTapTest, ADisplayThatGoesAwayIsReportedOnceAndNeverSpinsTheLoop) {
    manager->registerAll({{"ctrl+cmd+up", Action::fullscreen()}});
    ASSERT_EQ(created, 1);
    ASSERT_TRUE(shortcutFires());

    server.reset();
    ASSERT_TRUE(serveUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<std::string>{kRetryLine});

    // Two failed retries; a loop spinning on the dead connection would wake thousands of times meanwhile.
    const int attemptsBefore = attempts;
    int busyRounds = 0;
    ASSERT_TRUE(serveUntil([&] { return attempts >= attemptsBefore + 2; }, &busyRounds));
    EXPECT_LT(busyRounds, 20);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(created, 1) << "no tap is made on a broken connection";
}

}  // namespace
}  // namespace qorl
