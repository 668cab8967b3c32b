// The Wayfire desktop's start against a real headless Wayfire: with every plugin on it works at once; with the
// plugins or the socket off it says once what to put in wayfire.ini and runs without a window system until
// Wayfire loads them from the edited ini; when Wayfire ends it says so and ends the program.
#include "platform/wayfire/WayfireDesktop.hpp"

#include "platform/PollRunLoop.hpp"
#include "tests/platform/NoClaims.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/wayfire/HeadlessWayfire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPlugins = "ipc ipc-rules command";

class WayfireDesktopTest : public ::testing::Test {
protected:
    bool startWayfire(const std::string& plugins) {
        std::string whyNot;
        wayfire = testing::HeadlessWayfire::start(plugins, "", 1, whyNot);
        if (!wayfire) {
            skipReason = whyNot;
            return false;
        }
        DesktopContext context{loop, [this](const std::string& line) { lines.push_back(line); }, {}};
        context.events.ended = [this](int status) { endedWith.push_back(status); };
        context.events.windowSystemArrived = [this] { ++arrived; };
        context.events.keysAvailable = [this] { ++keysBack; };
        desktop = startWayfireDesktop(context, wayfire->socketPath());
        return true;
    }

    void TearDown() override {
        desktop.reset();
        wayfire.reset();
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    int linesWith(const std::string& part) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
    }

    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessWayfire> wayfire;
    std::unique_ptr<Desktop> desktop;
    std::string skipReason;
    std::vector<std::string> lines;
    std::vector<int> endedWith;
    int arrived = 0, keysBack = 0;
};

TEST_F(WayfireDesktopTest, WithEveryPluginOnItWorksAtOnceAndEndsWhenWayfireDoes) {
    if (!startWayfire(kPlugins)) GTEST_SKIP() << skipReason;
    ASSERT_NE(desktop->windowSystem(), nullptr);
    EXPECT_EQ(desktop->windowSystem()->screens().size(), 1u);
    EXPECT_EQ(desktop->description(),
              "qorl: working with Wayfire through its socket " + wayfire->socketPath().string() + "\n");
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_EQ(arrived, 0);

    ASSERT_TRUE(wayfire->endWayfire());
    ASSERT_TRUE(eventually([&] { return !endedWith.empty(); }));
    EXPECT_EQ(endedWith, std::vector<int>{0});
    EXPECT_EQ(lines, std::vector<std::string>{"qorl: Wayfire has ended; quitting\n"});
}

struct Missing {
    const char* name;
    const char* plugins;  // what wayfire.ini loads at first
};

class WayfireDesktopWithout : public WayfireDesktopTest, public ::testing::WithParamInterface<Missing> {};

TEST_P(WayfireDesktopWithout, SaysOnceWhatToPutInWayfireIniAndComesOnceWayfireLoadsIt) {
    if (!startWayfire(GetParam().plugins)) GTEST_SKIP() << skipReason;
    EXPECT_EQ(desktop->windowSystem(), nullptr);
    EXPECT_EQ(desktop->description(), "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("`plugins = ... ipc ipc-rules command`"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("[core]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("reloads the file by itself"), std::string::npos) << lines[0];
    testing::NoClaims noClient;
    // The listener keeps the factory it was given at the start and tries it again when the keys come.
    const KeyTapFactory taps = desktop->keyTaps();
    const auto tap = taps(noClient);
    ASSERT_FALSE(tap);
    EXPECT_NE(tap.error().find("wayfire.ini"), std::string::npos) << tap.error();

    // Long enough for a few more looks at the socket: still one line.
    eventually([] { return false; }, 2500ms);
    EXPECT_EQ(lines.size(), 1u);

    wayfire->writeIni(kPlugins, "");
    ASSERT_TRUE(eventually([&] { return arrived == 1 && keysBack == 1; }, 15s)) << wayfire->log();
    ASSERT_NE(desktop->windowSystem(), nullptr);
    EXPECT_EQ(desktop->windowSystem()->screens().size(), 1u);
    EXPECT_EQ(linesWith("qorl: working with Wayfire through its socket"), 1);
    EXPECT_TRUE(taps(noClient)) << "no tap once the command plugin is on";
}

INSTANTIATE_TEST_SUITE_P(Plugins, WayfireDesktopWithout,
                         ::testing::Values(Missing{"ipcRulesAndCommand", "ipc"},
                                         Missing{"theSocket", "command"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorl::wayfire
