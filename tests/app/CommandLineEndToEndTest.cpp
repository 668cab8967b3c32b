// `qorl` as a command on a real (virtual) desktop with a session bus: through the running program, and alone.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

using namespace std::chrono_literals;

class QorlCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "dbus-daemon"}) {
            if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        auto desktop = Desktop::start(/*withTray=*/false, /*withSessionBus=*/true);
        ASSERT_TRUE(desktop) << "the desktop did not start";
        desktop_.emplace(std::move(*desktop));
        client_ = std::make_unique<TestClient>(desktop_->display(), true);
        window_ = client_->createWindow(WindowOptions{Frame{200, 200, 400, 300}});
        ASSERT_TRUE(client_->activate(window_));
        const std::optional<Frame> area = client_->workArea();
        ASSERT_TRUE(area);
        workArea_ = *area;
    }

    Finished qorl(const std::vector<std::string>& arguments) {
        return runQorlToTheEnd(desktop_->environment(), 20s, arguments);
    }

    // Starts the tray program and waits until it answers on the bus.
    bool startRunning() {
        if (!desktop_->startQorl()) return false;
        return client_->waitUntil([&] { return qorl({"reload"}).status == 0; }, 20s);
    }

    Frame frame() { return client_->outerFrame(window_); }
    bool waitForFrame(const Frame& expected) {
        return client_->waitUntil([&] { return near(frame(), expected); }, 5s);
    }
    Frame leftHalf() const { return {workArea_.x, workArea_.y, workArea_.width / 2, workArea_.height}; }
    Frame quarter(int column, int row) const {
        return {workArea_.x + column * workArea_.width / 2, workArea_.y + row * workArea_.height / 2,
                workArea_.width / 2, workArea_.height / 2};
    }

    std::optional<Desktop> desktop_;
    std::unique_ptr<TestClient> client_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    Frame workArea_;
};

TEST_F(QorlCommands, CommandsGoThroughTheRunningProgramAndKeepItsMemories) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    EXPECT_EQ(desktop_->qorlErrors().find("cannot reach"), std::string::npos) << desktop_->qorlErrors();
    const Frame before = frame();

    EXPECT_EQ(qorl({"run", "half", "left"}).status, 0);
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());
    const Finished restore = qorl({"run", "restore"});
    EXPECT_EQ(restore.status, 0) << restore.standardError;
    EXPECT_TRUE(waitForFrame(before)) << "the move before was remembered by the program: " << describe(frame());

    // Spelled as the keys are printed on Linux keyboards: the cycle's binding ctrl+cmd+up, twice.
    EXPECT_EQ(qorl({"key", "Ctrl+Super+Up"}).status, 0);
    EXPECT_TRUE(waitForFrame(quarter(0, 0))) << describe(frame());
    EXPECT_EQ(qorl({"key", "ctrl+cmd+up"}).status, 0);
    EXPECT_TRUE(waitForFrame(quarter(1, 0))) << describe(frame());

    const Finished list = qorl({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.standardError.find("ctrl+cmd+u\tMaximize\n"), std::string::npos) << list.standardError;

    writeConfig(desktop_->home() / ".config/qorl/config.json",
                R"({"shortcuts": [{"keys": "ctrl+cmd+j", "action": {"type": "half", "side": "left"}}]})");
    EXPECT_EQ(qorl({"reload"}).status, 0);
    const Finished key = qorl({"key", "ctrl+cmd+j"});
    EXPECT_EQ(key.status, 0) << key.standardError;
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());
}

struct BadInput {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string says;
};

class QorlBadInput : public QorlCommands, public ::testing::WithParamInterface<BadInput> {};

TEST_P(QorlBadInput, IsRefusedWithOneClearLineAndMovesNothing) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    const Frame before = frame();
    const Finished finished = qorl(GetParam().arguments);
    EXPECT_EQ(finished.status, GetParam().status) << finished.standardError;
    EXPECT_NE(finished.standardError.find(GetParam().says), std::string::npos) << finished.standardError;
    EXPECT_FALSE(client_->waitUntil([&] { return !near(frame(), before); }, 300ms)) << describe(frame());
    EXPECT_TRUE(desktop_->qorlRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QorlBadInput,
    ::testing::Values(
        BadInput{"unknownAction", {"run", "halve", "left"}, 2, "'halve' is not an action; the actions are"},
        BadInput{"wrongPlace", {"run", "half", "up"}, 2, "use one of left|right|top|bottom|center"},
        BadInput{"tooManyWords", {"run", "restore", "now"}, 2, "'restore' takes no more words."},
        BadInput{"jsonNotAnAction", {"run", R"({"type":"half"})"}, 2, "missing field 'side' in action 'half'"},
        BadInput{"keysThatDoNotParse", {"key", "hyper+x"}, 1, "'hyper' is neither a modifier"},
        BadInput{"keysNotBound", {"key", "ctrl+cmd+x"}, 1, "No shortcut of the loaded config has the keys 'ctrl+cmd+x'."},
        BadInput{"notUtf8", {"run", "half", "\xff"}, 2, "An argument is not valid UTF-8 text."},
        BadInput{"huge", {"run", "custom", std::string(100000, '1'), "0", "1", "1"}, 2, "bytes is longer than"},
        BadInput{"unknownCommand", {"move"}, 2, "'move' is not a command of qorl."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QorlCommands, WithoutARunningProgramRunMovesTheWindowItself) {
    const Finished run = qorl({"run", "half", "left"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());

    const Finished restore = qorl({"run", "restore"});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.standardError.find("nothing to restore"), std::string::npos) << restore.standardError;
    const Finished reload = qorl({"reload"});
    EXPECT_EQ(reload.status, 1);
    EXPECT_NE(reload.standardError.find("qorl is not running"), std::string::npos) << reload.standardError;
}

}  // namespace
}  // namespace qorl::testing
