// The shortcut listener with its own X connection: no display at start, and a display that goes away and comes back.
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/x11/X11KeyTap.hpp"
#include "tests/platform/KeyTapTestSupport.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorl {
namespace {

using testing::Desk;
using testing::XServer;

const std::string kRetryLine = "qorl: failed to create event tap (Accessibility permission missing?), retrying\n";

// A listener on a display chosen in advance, so that the test can start and stop the server under it.
class X11KeyTapTest : public ::testing::Test {
protected:
    X11KeyTapTest()
        : displayNumber(testing::unusedDisplayNumber()),
          x11Factory(x11KeyTapFactory(loop, ":" + std::to_string(displayNumber))),
          manager([this](const ShortcutBinding& b) { fired.push_back(b.keys); },
                  [this](KeyTapClient& client) {
                      ++attempts;
                      auto tap = x11Factory(client);
                      if (tap) ++created;
                      return tap;
                  },
                  loop, [this](std::string_view line) { log.emplace_back(line); }) {}

    // Presses control+super+up on the display and runs the loop until the listener has fired once more.
    bool shortcutFires() {
        Desk desk(":" + std::to_string(displayNumber));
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
    int displayNumber;
    KeyTapFactory x11Factory;
    int attempts = 0;
    int created = 0;
    std::vector<std::string> fired;
    std::vector<std::string> log;
    HotKeyManager manager;
};

TEST_F(X11KeyTapTest, NoDisplayAtStartLogsOnceAndWorksWhenTheDisplayAppears) {
    manager.registerAll({{"ctrl+cmd+up", Action::fullscreen()}});
    EXPECT_EQ(log, std::vector<std::string>{kRetryLine});
    ASSERT_TRUE(serveUntil([&] { return attempts >= 3; }));  // two retries, two seconds apart
    EXPECT_EQ(created, 0);

    auto server = XServer::startXvfb(640, 480, displayNumber);
    ASSERT_TRUE(server);
    ASSERT_TRUE(serveUntil([&] { return created == 1; }));

    EXPECT_TRUE(shortcutFires());
    EXPECT_EQ(log, std::vector<std::string>{kRetryLine});
}

TEST_F(X11KeyTapTest, DisplayThatGoesAwayIsRetriedQuietlyAndGrabbedAgainWhenBack) {
    auto server = XServer::startXvfb(640, 480, displayNumber);
    ASSERT_TRUE(server);
    manager.registerAll({{"ctrl+cmd+up", Action::fullscreen()}});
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

    server = XServer::startXvfb(640, 480, displayNumber);
    ASSERT_TRUE(server);
    ASSERT_TRUE(serveUntil([&] { return created == 2; }));
    EXPECT_TRUE(shortcutFires());
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace qorl
