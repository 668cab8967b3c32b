// Wayfire's IPC socket: method calls answered within a time bound, events delivered from the run loop.
#pragma once

#include "common/Expected.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"
#include "platform/linux/JsonSocketClient.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qorl::wayfire {

// Why a call got no answer: Wayfire knows no such method (its plugin is off), it refused the call with its
// own text, or the socket failed (closed, silent, not JSON).
struct CallError {
    enum class Kind { noSuchMethod, refused, failed } kind = Kind::failed;
    std::string sentence;
};

// A message is four bytes of length in the machine's order (Wayfire reads them as a uint32_t) and JSON; the
// client sends `{"method": …, "data": …}` and every call is answered, in order, by one object; events are
// objects with an "event" member. Wayfire sends at most 1 MiB a message.
class WayfireIpcClient : public JsonSocketUser {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{1000};

    // Connects to the Unix socket at `path` and watches it on `loop`, which must outlive the client.
    static Expected<std::unique_ptr<WayfireIpcClient>, std::string> connect(const std::string& path, RunLoop& loop);
    // Takes over a connected stream socket (closed with the client) and watches it on `loop`.
    static Expected<std::unique_ptr<WayfireIpcClient>, std::string> adopt(int socketFd, RunLoop& loop);

    // Calls `method` with `data` and waits at most `timeout` for the answer: the reply object, or why not
    // (an object with an "error" member is Wayfire's refusal).
    Expected<nlohmann::json, CallError> call(const std::string& method, const nlohmann::json& data = nlohmann::json::object(),
                                             std::chrono::milliseconds timeout = defaultTimeout);

    // Calls `handler` with every event object delivered, until the subscription ends.
    [[nodiscard]] std::unique_ptr<Subscription> onEvent(std::function<void(const nlohmann::json&)> handler) {
        return socket_->onEvent([handler = std::move(handler)](const SocketEvent& event) { handler(event.body); });
    }

private:
    static Expected<std::unique_ptr<WayfireIpcClient>, std::string> wrap(
        Expected<std::unique_ptr<JsonSocketClient>, std::string> socket);
    explicit WayfireIpcClient(std::unique_ptr<JsonSocketClient> socket) : JsonSocketUser(std::move(socket)) {}
};

// The sentence of a call's failure, for the log: Wayfire's own text quoted with its control characters shown.
std::string describe(const std::string& method, const CallError& error);

}  // namespace qorl::wayfire
