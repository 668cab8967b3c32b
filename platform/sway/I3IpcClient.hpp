// The one i3-IPC client of the sway and i3 backends: requests answered within a time bound, events
// delivered from the run loop.
#pragma once

#include "common/Expected.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"
#include "platform/linux/JsonSocketClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "platform/sway/I3IpcReplies.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qorl::sway {

using I3Event = SocketEvent;  // `type` is one of I3EventType

// The shared socket client (platform/linux/JsonSocketClient) speaking i3-IPC: events are delivered only
// from dispatchEvents(), never in the middle of a request, and a closed or broken connection is reported
// once, from the run loop.
class I3IpcClient : public JsonSocketUser {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{1000};

    // The socket named by SWAYSOCK, else by I3SOCK; nothing when neither is set.
    static std::optional<std::string> socketPathFromEnvironment();

    // Connects to the Unix socket at `path` and watches it on `loop`, which must outlive the client.
    static Expected<std::unique_ptr<I3IpcClient>, std::string> connect(const std::string& path, RunLoop& loop);
    // Takes over a connected stream socket (closed with the client) and watches it on `loop`.
    static Expected<std::unique_ptr<I3IpcClient>, std::string> adopt(int socketFd, RunLoop& loop);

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
    [[nodiscard]] std::unique_ptr<Subscription> onEvent(std::function<void(const I3Event&)> handler) {
        return socket_->onEvent(std::move(handler));
    }

private:
    static Expected<std::unique_ptr<I3IpcClient>, std::string> wrap(
        Expected<std::unique_ptr<JsonSocketClient>, std::string> socket);
    explicit I3IpcClient(std::unique_ptr<JsonSocketClient> socket) : JsonSocketUser(std::move(socket)) {}
};

}  // namespace qorl::sway
