// The i3-IPC client against a real headless sway: version, outputs, events from the run loop, a refused
// command's text, and the end of the connection when sway exits.
#include "platform/sway/I3IpcClient.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"

#include "platform/PollRunLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

using namespace std::chrono_literals;

// Runs I3IpcClient against a headless sway started afresh for each test. Requests return their
// replies directly, while events and the end of the connection come through callbacks that fill
// the two vectors, so tests turn the loop until the entry they wait for is there. If sway cannot
// start, the test is skipped with the reason.
class SwayIpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        sway = testing::HeadlessSway::start("output HEADLESS-1 resolution 1280x800 position 0 0\n", whyNot);
        // Skipping returns from SetUp and leaves out the test body, but TearDown still runs, so it
        // must cope with pointers that were never set.
        if (!sway) GTEST_SKIP() << whyNot;
        auto connected = I3IpcClient::connect(sway->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        client = std::move(connected).value();
        events = client->onEvent([this](const I3Event& event) { delivered.push_back(event); });
        closedWatch = client->onClosed([this](const std::string& reason) { closeReasons.push_back(reason); });
    }

    void TearDown() override {
        // The client goes before the sway it talks to.
        events.reset();
        closedWatch.reset();
        client.reset();
        sway.reset();
    }

    // Declared first and so destroyed last, because the client is connected with this loop.
    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessSway> sway;
    std::unique_ptr<I3IpcClient> client;
    std::vector<I3Event> delivered;
    std::vector<std::string> closeReasons;
    std::unique_ptr<Subscription> events, closedWatch;
};

TEST_F(SwayIpcTest, AnswersVersionAndOutputs) {
    const auto version = client->request(I3MessageType::getVersion, "");
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ((*version)["major"], 1);

    const auto outputs = client->request(I3MessageType::getOutputs, "");
    ASSERT_TRUE(outputs) << outputs.error();
    ASSERT_TRUE(outputs->is_array());
    ASSERT_EQ(outputs->size(), 1u);
    EXPECT_EQ((*outputs)[0]["name"], "HEADLESS-1");
    EXPECT_EQ((*outputs)[0]["active"], true);
    EXPECT_EQ((*outputs)[0]["rect"]["width"], 1280);
}

TEST_F(SwayIpcTest, DeliversSubscribedEventsFromTheRunLoop) {
    // Subscribing comes before the tick is sent, since sway sends events only to connections
    // already subscribed to them.
    ASSERT_TRUE(client->subscribe({"window", "tick", "shutdown"}));
    const auto tick = client->request(I3MessageType::sendTick, "qorl-probe");
    ASSERT_TRUE(tick) << tick.error();
    EXPECT_EQ((*tick)["success"], true);
    // The reply to the request does not prove delivery; the event is a separate message. Its
    // payload is compared so that some other tick cannot pass for this one.
    ASSERT_TRUE(loop.runUntil(
        [&] {
            return std::any_of(delivered.begin(), delivered.end(), [](const I3Event& event) {
                return event.type == I3EventType::tick && event.body.value("payload", "") == "qorl-probe";
            });
        },
        5s));
}

TEST_F(SwayIpcTest, GivesTheTextOfARefusedCommand) {
    const auto outcomes = client->runCommand("frob");
    // The request itself succeeds even though sway refuses the command: the refusal is in the
    // outcome, not in the error.
    ASSERT_TRUE(outcomes) << outcomes.error();
    EXPECT_EQ(*outcomes, (std::vector<CommandOutcome>{{false, "Unknown/invalid command 'frob'"}}));
}

TEST_F(SwayIpcTest, ReportsTheEndOnceWhenSwayExitsAndLeavesTheLoopIdle) {
    ASSERT_TRUE(client->subscribe({"shutdown"}));
    // sway may close the socket before its reply to "exit" is out: either answer is fine here.
    [[maybe_unused]] const auto exited = client->runCommand("exit");
    ASSERT_TRUE(loop.runUntil([&] { return !closeReasons.empty(); }, 10s));
    EXPECT_EQ(closeReasons.size(), 1u);
    // Another turn of the loop must find nothing to do. A closed socket still being watched would
    // stay readable and wake the loop again and again.
    EXPECT_FALSE(loop.runOnce(100ms));
    EXPECT_TRUE(sway->exitedWithin(10));
}

}  // namespace
}  // namespace qorl::sway
