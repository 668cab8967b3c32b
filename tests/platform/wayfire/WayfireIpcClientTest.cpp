// Wayfire's IPC client against a scripted peer on a socket pair: its framing, events told from replies by
// their "event" member and held around a reply, Wayfire's refusals, a late reply dropped, the end told once.
#include "platform/wayfire/WayfireIpcClient.hpp"

#include "platform/PollRunLoop.hpp"
#include "tests/platform/sway/ScriptedPeer.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

constexpr FrameLayout kWayfireFrames{"Wayfire IPC", "", false, nullptr};

class WayfireIpcClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = std::make_unique<sway::Peer>(fds[1], kWayfireFrames, std::size_t{1} << 20);
        auto adopted = WayfireIpcClient::adopt(fds[0], loop);
        ASSERT_TRUE(adopted) << adopted.error();
        client = std::move(adopted).value();
        events = client->onEvent([this](const nlohmann::json& event) { delivered.push_back(event); });
        closedWatch = client->onClosed([this](const std::string& reason) { closeReasons.push_back(reason); });
    }

    PollRunLoop loop;
    std::unique_ptr<sway::Peer> peer;
    std::unique_ptr<WayfireIpcClient> client;
    std::vector<nlohmann::json> delivered;
    std::vector<std::string> closeReasons;
    std::unique_ptr<Subscription> events, closedWatch;
};

TEST_F(WayfireIpcClientTest, SendsTheMethodAndDataBehindALengthAndReadsTheAnswer) {
    peer->send(0, R"({"result":"ok","info":{"id":3}})");
    const auto reply = client->call("window-rules/view-info", {{"id", 3}});
    ASSERT_TRUE(reply) << reply.error().sentence;
    EXPECT_EQ((*reply)["info"]["id"], 3);
    const auto sent = peer->receive();
    EXPECT_EQ(nlohmann::json::parse(sent.payload),
              nlohmann::json::parse(R"({"method":"window-rules/view-info","data":{"id":3}})"));
    // Four bytes of length in the machine's order, nothing else before the JSON.
    const std::string framed = encodeFrame(kWayfireFrames, 0, "{}");
    std::uint32_t length = 0;
    std::memcpy(&length, framed.data(), 4);
    EXPECT_EQ(framed.size(), 6u);
    EXPECT_EQ(length, 2u);
}

TEST_F(WayfireIpcClientTest, HoldsEventsAroundTheReplyAndDeliversThemFromTheRunLoop) {
    peer->send(0, R"({"event":"view-mapped","view":{"id":1}})");
    peer->send(0, R"({"result":"ok"})");
    peer->send(0, R"({"event":"command-binding","binding-id":7})");
    const auto reply = client->call("window-rules/events/watch");
    ASSERT_TRUE(reply) << reply.error().sentence;
    EXPECT_EQ((*reply)["result"], "ok");
    EXPECT_TRUE(delivered.empty()) << "an event was delivered in the middle of a call";
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 2; }, 5s));
    EXPECT_EQ(delivered[0]["event"], "view-mapped");
    EXPECT_EQ(delivered[1]["binding-id"], 7);
    EXPECT_FALSE(loop.runOnce(50ms));
}

struct Refusal {
    const char* name;
    const char* reply;
    CallError::Kind kind;
    const char* sentence;  // part of describe()'s
};

class WayfireRefusals : public WayfireIpcClientTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WayfireRefusals, AreToldApartAndWorded) {
    peer->send(0, GetParam().reply);
    const auto reply = client->call("window-rules/configure-view", {{"id", 3}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, GetParam().kind);
    const std::string said = describe("window-rules/configure-view", reply.error());
    EXPECT_NE(said.find(GetParam().sentence), std::string::npos) << said;
    EXPECT_TRUE(client->isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, WayfireRefusals,
    ::testing::Values(Refusal{"pluginOff", R"({"error":"No such method found!","method":"x"})",
                            CallError::Kind::noSuchMethod, "knows no method window-rules/configure-view"},
                    Refusal{"refused", R"({"error":"view not found"})", CallError::Kind::refused,
                            "refused window-rules/configure-view: view not found"},
                    Refusal{"controlCharactersShown", R"({"error":"bad\u001b[31m"})", CallError::Kind::refused,
                            "bad\\x1b[31m"},
                    Refusal{"notJson", "{\"result\":", CallError::Kind::failed, "is not JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WayfireIpcClientTest, DropsALateReplyAndAnswersTheNextCallWithItsOwn) {
    const auto first = client->call("window-rules/list-views", nlohmann::json::object(), 100ms);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().sentence, "No reply to window-rules/list-views within 100 ms.");
    peer->send(0, R"({"late":true})");
    peer->send(0, R"({"late":false})");
    const auto next = client->call("window-rules/list-outputs");
    ASSERT_TRUE(next) << next.error().sentence;
    EXPECT_EQ((*next)["late"], false);
}

TEST_F(WayfireIpcClientTest, TellsTheEndOnceFromTheRunLoopAfterTheLastEvents) {
    peer->send(0, R"({"event":"view-unmapped","view":{"id":1}})");
    peer->closeNow();
    ASSERT_TRUE(loop.runUntil([&] { return !closeReasons.empty(); }, 5s));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(closeReasons, std::vector<std::string>{"The Wayfire IPC connection was closed by the other end."});
    EXPECT_FALSE(client->isOpen());
    EXPECT_EQ(client->call("window-rules/list-views").error().kind, CallError::Kind::failed);
    EXPECT_FALSE(loop.runOnce(50ms));
    EXPECT_EQ(closeReasons.size(), 1u);
}

}  // namespace
}  // namespace qorl::wayfire
