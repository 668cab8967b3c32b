// A compositor's socket carrying JSON in length-prefixed messages (i3-IPC, Wayfire's IPC): requests answered
// within a time bound, events delivered from the run loop.
#pragma once

#include "common/Expected.hpp"
#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"
#include "platform/linux/FrameReader.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qorl {

// What tells the protocols apart: their header, their size limit, and how an event differs from a reply.
struct SocketProtocol {
    FrameLayout layout;
    std::size_t maxPayloadSize = 0;
    // i3-IPC marks events by the high bit of their type; Wayfire's events are objects with an "event" member.
    enum class EventsBy { typeHighBit, eventMember } eventsBy = EventsBy::typeHighBit;
};

struct SocketEvent {
    std::uint32_t type = 0;  // 0 where the layout has no type
    nlohmann::json body;
};

struct SocketReply {
    std::uint32_t type = 0;
    Expected<nlohmann::json, std::string> body;  // why not, when the payload is not JSON
};

// Events are delivered only from dispatchEvents(), never in the middle of a request: those that arrive
// while a request waits for its reply are held back and delivered afterwards, and a wake-up descriptor
// brings the run loop back for them. Replies come in the order of the requests. A closed or broken
// connection ends the client's run-loop watches, so the loop never spins on it, and is reported once,
// from the run loop.
class JsonSocketClient {
public:
    // Connects to the Unix socket at `path` and watches it on `loop`, which must outlive the client.
    static Expected<std::unique_ptr<JsonSocketClient>, std::string> connect(const std::string& path, RunLoop& loop,
                                                                            const SocketProtocol& protocol);
    // Takes over a connected stream socket (closed with the client) and watches it on `loop`.
    static Expected<std::unique_ptr<JsonSocketClient>, std::string> adopt(int socketFd, RunLoop& loop,
                                                                          const SocketProtocol& protocol);

    ~JsonSocketClient();
    JsonSocketClient(const JsonSocketClient&) = delete;
    JsonSocketClient& operator=(const JsonSocketClient&) = delete;

    // Sends one message and waits at most `timeout` for the next reply; `what` names the request in
    // sentences. A sentence on timeout or on a closed connection. A reply that comes after its timeout is
    // dropped when it arrives, never taken for the answer to a later request.
    Expected<SocketReply, std::string> request(std::uint32_t type, std::string_view payload, const std::string& what,
                                               std::chrono::milliseconds timeout);

    // Calls `handler` for every event delivered, until the subscription ends.
    [[nodiscard]] std::unique_ptr<Subscription> onEvent(std::function<void(const SocketEvent&)> handler);
    // Calls `closed` once, with the reason, when the connection ends or breaks.
    [[nodiscard]] std::unique_ptr<Subscription> onClosed(std::function<void(const std::string&)> closed);
    // Calls `ignored` with a sentence for each message dropped: an event that is not JSON, a reply nobody asked for.
    [[nodiscard]] std::unique_ptr<Subscription> onIgnoredMessage(std::function<void(const std::string&)> ignored);

    bool isOpen() const noexcept { return !closeReason_; }

    // Delivers the held-back events, then those the socket has brought, and the closing notice if due.
    // Does nothing when called from inside a delivery (the outer call goes on delivering).
    void dispatchEvents();

private:
    JsonSocketClient(int socketFd, int wakeFd, const SocketProtocol& protocol);
    void watch(RunLoop& loop);

    enum class ReadResult { someBytes, nothingNow, ended };
    ReadResult readAvailable(std::size_t limit);
    // Takes whole messages from the frame reader: events are held back, replies owed to timed-out
    // requests are dropped, and the first other reply is returned.
    std::optional<SocketReply> takeMessagesUntilReply();
    bool writeAll(std::string_view bytes, std::chrono::steady_clock::time_point deadline, std::string& error);
    void hold(SocketEvent event);
    void wake();
    // Marks the connection over and ends the socket's watch; the notice goes out from dispatchEvents().
    void fail(std::string reason);
    std::string protocolName() const { return std::string(protocol_.layout.protocol); }

    int socketFd_;
    int wakeFd_;
    SocketProtocol protocol_;
    FrameReader reader_;
    std::deque<SocketEvent> held_;
    std::size_t repliesToSkip_ = 0;
    std::optional<std::string> closeReason_;
    bool closedNoticeSent_ = false;
    bool dispatching_ = false;
    std::unique_ptr<RunLoopRegistration> socketWatch_;
    std::unique_ptr<RunLoopRegistration> wakeWatch_;
    CallbackList<SocketEvent> eventHandlers_;
    CallbackList<std::string> closedHandlers_;
    CallbackList<std::string> ignoredHandlers_;
    // Expires with the client, so that a delivery notices when a callback has destroyed it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// What a protocol's client on the socket offers of it as it is: the end, the messages dropped, delivery.
class JsonSocketUser {
public:
    JsonSocketUser(const JsonSocketUser&) = delete;
    JsonSocketUser& operator=(const JsonSocketUser&) = delete;

    // Calls `closed` once, with the reason, when the connection ends or breaks.
    [[nodiscard]] std::unique_ptr<Subscription> onClosed(std::function<void(const std::string&)> closed) {
        return socket_->onClosed(std::move(closed));
    }
    // Calls `ignored` with a sentence for each message dropped: an event that is not JSON, a reply nobody asked for.
    [[nodiscard]] std::unique_ptr<Subscription> onIgnoredMessage(std::function<void(const std::string&)> ignored) {
        return socket_->onIgnoredMessage(std::move(ignored));
    }

    bool isOpen() const noexcept { return socket_->isOpen(); }

    // Delivers the held-back events, then those the socket has brought, and the closing notice if due.
    void dispatchEvents() { socket_->dispatchEvents(); }

protected:
    explicit JsonSocketUser(std::unique_ptr<JsonSocketClient> socket) : socket_(std::move(socket)) {}
    ~JsonSocketUser() = default;

    std::unique_ptr<JsonSocketClient> socket_;
};

}  // namespace qorl
