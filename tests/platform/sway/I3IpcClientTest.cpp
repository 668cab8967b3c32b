// The i3-IPC client against a scripted peer on a socket pair: replies cut across reads, events around
// a reply, silent and closing peers, broken headers and JSON, command outcomes.
#include "platform/sway/I3IpcClient.hpp"

#include "platform/PollRunLoop.hpp"
#include "tests/platform/sway/ScriptedPeer.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exercises the i3-IPC client from the server's side: the fixture joins it to a scripted peer by a
// socket pair, and the tests decide which bytes arrive, how they are cut and when the peer closes.
// Events, closing reasons and ignored messages are recorded by callbacks, while the run loop turns
// only when a test drives it. That separates what happens inside a blocking request from what is
// delivered afterwards. Two further tests leave the fixture aside and cover connecting by path and
// finding that path in the environment.
class I3IpcClientTest : public testing::Test {
protected:
    // The client gets one end of the pair and the peer the other. A failed ASSERT here keeps the
    // test body from running, so the tests may use `client` without checking it for null.
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = std::make_unique<Peer>(fds[1]);
        auto adopted = I3IpcClient::adopt(fds[0], loop);
        ASSERT_TRUE(adopted) << adopted.error();
        client = std::move(adopted).value();
        events = client->onEvent([this](const I3Event& event) { delivered.push_back(event); });
        closedWatch = client->onClosed([this](const std::string& reason) { closeReasons.push_back(reason); });
        ignoredWatch = client->onIgnoredMessage([this](const std::string& why) { ignored.push_back(why); });
    }

    // The run loop has nothing more to do: neither a held event nor a readable socket it would spin on.
    void expectLoopIdle() { EXPECT_FALSE(loop.runOnce(50ms)); }

    // The loop is declared first because members are destroyed in reverse order: the client, which
    // was given a reference to it, goes before it. The subscriptions go before the client, except
    // in the tests where a callback resets the client and they outlive it.
    PollRunLoop loop;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<I3IpcClient> client;
    std::vector<I3Event> delivered;
    std::vector<std::string> closeReasons;
    std::vector<std::string> ignored;
    std::unique_ptr<Subscription> events, closedWatch, ignoredWatch;
};

TEST_F(I3IpcClientTest, SendsAFramedRequestAndReadsItsReplyAsJson) {
    // The reply is written before the request is made. It waits in the socket's buffer, so one
    // thread can play both sides; what the client sent is read back at the end.
    peer->send(I3MessageType::getVersion, R"({"major":1,"minor":7,"human_readable":"1.7"})");
    const auto reply = client->request(I3MessageType::getVersion, "");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ((*reply)["human_readable"], "1.7");
    EXPECT_EQ(peer->receive(), (I3Message{I3MessageType::getVersion, ""}));
}

struct Split {
    const char* name;
    // Ascending byte offsets into the encoded message; each ends one piece and begins the next, so
    // n cuts make n + 1 pieces.
    std::vector<std::size_t> cuts;
};

class I3IpcClientSplitReply : public I3IpcClientTest, public testing::WithParamInterface<Split> {};

TEST_P(I3IpcClientSplitReply, WaitsForTheRestOfAReplyThatComesInPieces) {
    const std::string reply = encodeMessage(I3MessageType::getTree, R"({"id":1,"nodes":[]})");
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // The message is 33 bytes: a 14-byte header and 19 of JSON. Cuts at 4, 9, 13, 16 and 25 give
    // pieces of 4, 5, 4, 3 and 9 bytes, and the 8 left over are added after the loop.
    for (std::size_t cut : GetParam().cuts) {
        pieces.push_back(reply.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(reply.substr(from));
    peer->sendInPieces(pieces, 20ms);
    const auto tree = client->request(I3MessageType::getTree, "", 2s);
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ((*tree)["id"], 1);
}

// In the header the magic takes bytes 0 to 5, the length 6 to 9 and the type 10 to 13. So a cut at
// 2 splits the magic, 7 the length, 13 the type, and 20 falls in the payload.
INSTANTIATE_TEST_SUITE_P(Pieces, I3IpcClientSplitReply,
                         testing::Values(Split{"inTheMagic", {2}}, Split{"inTheLength", {7}},
                                         Split{"inThePayload", {20}}, Split{"everyFewBytes", {4, 9, 13, 16, 25}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(I3IpcClientTest, HoldsEventsThatComeAroundAReplyAndDeliversThemInOrderFromTheRunLoop) {
    // Two messages in one read: events before and after the reply, all written at once.
    peer->send(encodeMessage(I3EventType::window, R"({"n":1})") + encodeMessage(I3EventType::binding, R"({"n":2})") +
               encodeMessage(I3MessageType::getOutputs, "[]") + encodeMessage(I3EventType::tick, R"({"n":3})"));
    // The request has to read past the window and binding events to reach its reply, and keep them
    // for later.
    const auto outputs = client->request(I3MessageType::getOutputs, "");
    ASSERT_TRUE(outputs) << outputs.error();
    EXPECT_TRUE(outputs->is_array());
    EXPECT_TRUE(delivered.empty()) << "an event was delivered in the middle of a request";

    // Only turning the loop hands the events over, in the order they were written, whichever side
    // of the reply they came on.
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 3; }, 5s));
    EXPECT_EQ(delivered[0].type, I3EventType::window);
    EXPECT_EQ(delivered[1].type, I3EventType::binding);
    EXPECT_EQ(delivered[2].type, I3EventType::tick);
    EXPECT_EQ(delivered[2].body["n"], 3);
    expectLoopIdle();
}

TEST_F(I3IpcClientTest, DeliversEventsThatComeWhileNothingWaits) {
    peer->send(I3EventType::window, R"({"change":"new"})");
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 1; }, 5s));
    EXPECT_EQ(delivered[0].body["change"], "new");
    expectLoopIdle();
}

// Replies carry no request number, so only their order tells them apart. After a timeout the
// client still has one GET_TREE reply to come, and must drop it when it arrives, or each later
// request would get the answer to the one before.
TEST_F(I3IpcClientTest, GivesUpOnASilentPeerWithinTheBoundAndNeverTakesTheLateReplyForTheNextOne) {
    const auto start = Clock::now();
    const auto tree = client->request(I3MessageType::getTree, "", 150ms);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(), "No reply to GET_TREE within 150 ms.");
    // The lower bound is exact, as the client may not give up early; the upper one leaves slack
    // for a busy machine.
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 1s);
    EXPECT_TRUE(client->isOpen());

    // Both replies have the type the next request waits for, so the type alone cannot show which
    // is stale. The first belongs to the request that timed out, the second to the new one.
    peer->send(I3MessageType::getTree, R"({"late":true})");
    peer->send(I3MessageType::getTree, R"({"late":false})");
    const auto next = client->request(I3MessageType::getTree, "");
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ((*next)["late"], false);
}

TEST_F(I3IpcClientTest, ReportsAPeerClosingInTheMiddleOfAReplyOnceWithoutSpinningTheLoop) {
    // The first 20 bytes are the whole header and 6 of the 12 payload bytes, so the client knows
    // the length and is still waiting when the end comes.
    peer->sendInPieces({encodeMessage(I3MessageType::getTree, R"({"nodes":[]})").substr(0, 20)}, 20ms, true);
    const auto tree = client->request(I3MessageType::getTree, "");
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(), "The i3-IPC connection was closed in the middle of a message.");
    EXPECT_TRUE(closeReasons.empty()) << "the end is told from the run loop, not inside the request";

    ASSERT_TRUE(loop.runUntil([&] { return !closeReasons.empty(); }, 5s));
    // This extra turn of the loop comes before the comparison so that a second closing notice, if
    // there were one, would be in the list by then.
    expectLoopIdle();
    EXPECT_EQ(closeReasons, std::vector<std::string>{tree.error()});
    EXPECT_EQ(client->request(I3MessageType::getTree, "").error(), tree.error());
}

// Writing to a Unix stream socket whose other end is closed fails with EPIPE and by default raises
// SIGPIPE. The request must survive that and report the same closing text as a read that meets the
// end.
TEST_F(I3IpcClientTest, ReportsAPeerGoneBeforeARequestAsClosed) {
    peer->closeNow();
    const auto tree = client->request(I3MessageType::getTree, "");
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error(), "The i3-IPC connection was closed by the other end.");
    ASSERT_TRUE(loop.runUntil([&] { return !closeReasons.empty(); }, 5s));
    EXPECT_EQ(closeReasons, std::vector<std::string>{tree.error()});
    expectLoopIdle();
}

TEST_F(I3IpcClientTest, DeliversTheLastEventsOfAClosingPeerThenReportsTheEndOnce) {
    peer->send(I3EventType::shutdown, R"({"change":"exit"})");
    peer->closeNow();
    // Bytes written before a close stay readable, so the event must be delivered ahead of the
    // closing notice; by the time a reason is recorded it is already there.
    ASSERT_TRUE(loop.runUntil([&] { return !closeReasons.empty(); }, 5s));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].type, I3EventType::shutdown);
    EXPECT_EQ(closeReasons, std::vector<std::string>{"The i3-IPC connection was closed by the other end."});
    expectLoopIdle();
}

// The callback deletes the client while the client is still calling it, so nothing of the client
// may be touched once it returns. The subscriptions still held must also cope with being released
// after their client.
TEST_F(I3IpcClientTest, MayBeDestroyedByItsOwnClosingNotice) {
    auto notice = client->onClosed([this](const std::string&) { client.reset(); });
    peer->closeNow();
    ASSERT_TRUE(loop.runUntil([&] { return client == nullptr; }, 5s));
    expectLoopIdle();
}

TEST_F(I3IpcClientTest, MayBeDestroyedByAnEventHandler) {
    auto handler = client->onEvent([this](const I3Event&) { client.reset(); });
    // Two events in one write: the second is still undelivered when the handler of the first
    // destroys the client, and it must vanish with the client rather than stay as work in the
    // loop.
    peer->send(encodeMessage(I3EventType::window, "{}") + encodeMessage(I3EventType::window, "{}"));
    ASSERT_TRUE(loop.runUntil([&] { return client == nullptr; }, 5s));
    expectLoopIdle();
}

// One unusable answer to GET_TREE. A broken header loses the place where the next message begins,
// so the connection has to end; a bad payload of known length leaves the stream at the next
// header, and the client can go on.
struct BadReply {
    const char* name;
    std::string bytes;
    const char* error;    // a part of the request's error
    bool stillOpen;       // whether the next request is still answered
};

class I3IpcClientBadReply : public I3IpcClientTest, public testing::WithParamInterface<BadReply> {};

TEST_P(I3IpcClientBadReply, IsAnErrorOfTheRequestNeverACrash) {
    peer->send(GetParam().bytes);
    const auto reply = client->request(I3MessageType::getTree, "");
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().find(GetParam().error), std::string::npos) << reply.error();

    // A good reply follows the bad one. It is read only if the client is still in step with the
    // stream; otherwise this request fails as well and the end is told once from the loop.
    peer->send(I3MessageType::getVersion, "{}");
    EXPECT_EQ(bool(client->request(I3MessageType::getVersion, "")), GetParam().stillOpen);
    EXPECT_EQ(client->isOpen(), GetParam().stillOpen);
    if (!GetParam().stillOpen) {
        ASSERT_TRUE(loop.runUntil([&] { return !closeReasons.empty(); }, 5s));
        EXPECT_EQ(closeReasons.size(), 1u);
        expectLoopIdle();
    }
}

// The huge length, 4294967280 bytes, must be refused from the header alone, since only two payload
// bytes follow. 600 nested arrays pass the limit of 512 levels. The string with the NUL is given
// its length of 5, as it would otherwise stop at the NUL and be the valid "{}".
INSTANTIATE_TEST_SUITE_P(
    Replies, I3IpcClientBadReply,
    testing::Values(
        BadReply{"hugeLength", header(0xFFFFFFF0, I3MessageType::getTree) + "{}", "over the limit of 64 MiB", false},
        BadReply{"notI3Ipc", "HTTP/1.1 400 Bad Request\r\n\r\n", "not an i3-IPC message", false},
        BadReply{"malformedJson", encodeMessage(I3MessageType::getTree, R"({"nodes":[)"),
                 "The reply to GET_TREE is not JSON: ", true},
        BadReply{"emptyPayload", encodeMessage(I3MessageType::getTree, ""), "The reply to GET_TREE is not JSON: ", true},
        BadReply{"nestedTooDeep", encodeMessage(I3MessageType::getTree, std::string(600, '[') + std::string(600, ']')),
                 "nested more than 512 levels deep", true},
        BadReply{"nulInside", encodeMessage(I3MessageType::getTree, std::string("{}\0{}", 5)), "NUL byte", true},
        BadReply{"replyToAnotherRequest", encodeMessage(I3MessageType::getOutputs, "[]"),
                 "The answer to GET_TREE came as the reply to GET_OUTPUTS.", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One payload holds two commands parted by a semicolon, and the reply lists one result for each in
// the same order. A success has an empty error text.
TEST_F(I3IpcClientTest, RunCommandSendsTheTextAndGivesEachOutcomeWithTheRefusal) {
    peer->send(I3MessageType::runCommand,
               R"([{"success":true},{"success":false,"parse_error":true,"error":"Unknown/invalid command 'frob'"}])");
    const auto outcomes = client->runCommand("floating enable; frob");
    ASSERT_TRUE(outcomes) << outcomes.error();
    EXPECT_EQ(*outcomes, (std::vector<CommandOutcome>{{true, ""}, {false, "Unknown/invalid command 'frob'"}}));
    EXPECT_EQ(peer->receive(), (I3Message{I3MessageType::runCommand, "floating enable; frob"}));
}

TEST_F(I3IpcClientTest, SubscribeSendsTheEventNamesAsAJsonList) {
    peer->send(I3MessageType::subscribe, R"({"success":true})");
    EXPECT_TRUE(client->subscribe({"window", "binding"}));
    // Compared as text, so the list must be written without spaces and in the order given.
    EXPECT_EQ(peer->receive(), (I3Message{I3MessageType::subscribe, R"(["window","binding"])"}));
}

TEST_F(I3IpcClientTest, TellsOfEventsThatAreNotJsonAndRepliesNobodyAskedForAndGoesOn) {
    peer->send(encodeMessage(I3EventType::window, "{oops") + encodeMessage(I3MessageType::getTree, "{}") +
               encodeMessage(I3EventType::window, R"({"ok":true})"));
    // The good event was sent last, so once it is delivered both messages before it have been
    // dealt with and `ignored` is complete.
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 1; }, 5s));
    EXPECT_EQ(delivered[0].body["ok"], true);
    ASSERT_EQ(ignored.size(), 2u);
    EXPECT_TRUE(ignored[0].starts_with("An i3-IPC event (type 3) is not JSON: ")) << ignored[0];
    EXPECT_EQ(ignored[1], "An i3-IPC reply (GET_TREE) came with no request waiting.");
    EXPECT_TRUE(client->isOpen());
}

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorl-i3ipc-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // buffer. If it fails, the constructor throws and the destructor, which deletes the folder
        // with its contents, does not run.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

TEST(I3IpcClientConnect, ReachesAListeningSocketByItsPathAndSaysWhyWhenNothingListens) {
    TemporaryFolder folder;
    const std::string path = (folder.path / "ipc.sock").string();
    PollRunLoop loop;
    const auto missing = I3IpcClient::connect(path, loop);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Cannot connect to the i3-IPC socket \"" + path + "\": No such file or directory.");

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte more than the path's size, to take the terminating NUL along.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Listening is enough for a connect to succeed: the connection waits in the queue until
    // accept4 takes it. That lets this single thread connect first and accept afterwards.
    ASSERT_EQ(::listen(listener, 1), 0);
    auto connected = I3IpcClient::connect(path, loop);
    ASSERT_TRUE(connected) << connected.error();
    Peer peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    ::close(listener);
    peer.send(I3MessageType::getVersion, R"({"major":4})");
    const auto version = (*connected)->request(I3MessageType::getVersion, "");
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ((*version)["major"], 4);

    // A Unix socket address holds 108 bytes of path on Linux, so 200 characters must be refused.
    EXPECT_FALSE(I3IpcClient::connect(std::string(200, 'x'), loop));
}

TEST(I3IpcClientConnect, FindsTheSocketInSwaysockBeforeI3sock) {
    struct Case {
        const char* swaysock;
        const char* i3sock;
        std::optional<std::string> path;
    };
    // SWAYSOCK wins when both are set, and an empty SWAYSOCK counts as unset, so I3SOCK is used.
    // With neither there is no path.
    for (const Case& c : {Case{"/run/sway.sock", "/run/i3.sock", "/run/sway.sock"},
                          Case{nullptr, "/run/i3.sock", "/run/i3.sock"}, Case{"", "/run/i3.sock", "/run/i3.sock"},
                          Case{nullptr, nullptr, std::nullopt}}) {
        // Each case sets or clears both variables, since the environment is shared by the whole
        // process and would carry over the values of the case before.
        c.swaysock ? ::setenv("SWAYSOCK", c.swaysock, 1) : ::unsetenv("SWAYSOCK");
        c.i3sock ? ::setenv("I3SOCK", c.i3sock, 1) : ::unsetenv("I3SOCK");
        EXPECT_EQ(I3IpcClient::socketPathFromEnvironment(), c.path);
    }
    ::unsetenv("SWAYSOCK");
    ::unsetenv("I3SOCK");
}

}  // namespace
}  // namespace qorl::sway
