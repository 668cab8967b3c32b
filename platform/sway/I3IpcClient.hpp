// The one i3-IPC client of the sway and i3 backends: requests answered within a time bound, events
// delivered from the run loop.
#pragma once

#include "common/Expected.hpp"
#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"
#include "platform/sway/I3IpcFrame.hpp"
#include "platform/sway/I3IpcReplies.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qorl::sway {

struct I3Event {
    std::uint32_t type = 0;  // one of I3EventType
    nlohmann::json body;
};

// Events are delivered only from dispatchEvents(), never in the middle of a request: those that arrive
// while a request waits for its reply are held back and delivered afterwards, and a wake-up descriptor
// brings the run loop back for them. A closed or broken connection ends the client's run-loop watches,
// so the loop never spins on it, and is reported once, from the run loop.
class I3IpcClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{1000};

    // The socket named by SWAYSOCK, else by I3SOCK; nothing when neither is set.
    static std::optional<std::string> socketPathFromEnvironment();

    // Connects to the Unix socket at `path` and watches it on `loop`, which must outlive the client.
    static Expected<std::unique_ptr<I3IpcClient>, std::string> connect(const std::string& path, RunLoop& loop);
    // Takes over a connected stream socket (closed with the client) and watches it on `loop`.
    static Expected<std::unique_ptr<I3IpcClient>, std::string> adopt(int socketFd, RunLoop& loop);

    ~I3IpcClient();
    I3IpcClient(const I3IpcClient&) = delete;
    I3IpcClient& operator=(const I3IpcClient&) = delete;

    // Sends one message and waits at most `timeout` for its reply, read as JSON. A sentence on timeout, on
    // a closed connection, or when the reply is not JSON. A reply that comes after its timeout is dropped
    // when it arrives, never taken for the answer to a later request.
    Expected<nlohmann::json, std::string> request(std::uint32_t type, std::string_view payload,
                                                  std::chrono::milliseconds timeout = defaultTimeout);

    // RUN_COMMAND: the outcome of each command of `commands`, with the peer's text for those it refused.
    Expected<std::vector<CommandOutcome>, std::string> runCommand(std::string_view commands,
                                                                  std::chrono::milliseconds timeout = defaultTimeout);

    // SUBSCRIBE to events by their names ("window", "binding", "shutdown", "tick", ...).
    Expected<std::monostate, std::string> subscribe(const std::vector<std::string>& eventNames,
                                                    std::chrono::milliseconds timeout = defaultTimeout);

    // Calls `handler` for every event delivered, until the subscription ends.
    [[nodiscard]] std::unique_ptr<Subscription> onEvent(std::function<void(const I3Event&)> handler);
    // Calls `closed` once, with the reason, when the connection ends or breaks.
    [[nodiscard]] std::unique_ptr<Subscription> onClosed(std::function<void(const std::string&)> closed);
    // Calls `ignored` with a sentence for each message dropped: an event that is not JSON, a reply nobody asked for.
    [[nodiscard]] std::unique_ptr<Subscription> onIgnoredMessage(std::function<void(const std::string&)> ignored);

    bool isOpen() const noexcept { return !closeReason_; }

    // Delivers the held-back events, then those the socket has brought, and the closing notice if due.
    // Does nothing when called from inside a delivery (the outer call goes on delivering).
    void dispatchEvents();

private:
    I3IpcClient(int socketFd, int wakeFd);
    void watch(RunLoop& loop);

    enum class ReadResult { someBytes, nothingNow, ended };
    ReadResult readAvailable(std::size_t limit);
    // Takes whole messages from the frame reader: events are held back, replies owed to timed-out
    // requests are dropped, and the first other reply is returned.
    std::optional<I3Message> takeMessagesUntilReply();
    bool writeAll(std::string_view bytes, std::chrono::steady_clock::time_point deadline, std::string& error);
    void hold(I3Event event);
    void wake();
    // Marks the connection over and ends the socket's watch; the notice goes out from dispatchEvents().
    void fail(std::string reason);

    int socketFd_;
    int wakeFd_;
    I3FrameReader reader_;
    std::deque<I3Event> held_;
    std::size_t repliesToSkip_ = 0;
    std::optional<std::string> closeReason_;
    bool closedNoticeSent_ = false;
    bool dispatching_ = false;
    std::unique_ptr<RunLoopRegistration> socketWatch_;
    std::unique_ptr<RunLoopRegistration> wakeWatch_;
    CallbackList<I3Event> eventHandlers_;
    CallbackList<std::string> closedHandlers_;
    CallbackList<std::string> ignoredHandlers_;
    // Expires with the client, so that a delivery notices when a callback has destroyed it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace qorl::sway
