// The one i3-IPC client of the sway and i3 backends: requests answered within a time bound, events
// delivered from the run loop.
#include "platform/sway/I3IpcClient.hpp"

#include "platform/sway/I3IpcFrame.hpp"

#include <cstdlib>
#include <utility>

namespace qorl::sway {
namespace {

const SocketProtocol i3Protocol{i3FrameLayout, i3IpcMaxPayloadSize, SocketProtocol::EventsBy::typeHighBit};

}  // namespace

std::optional<std::string> I3IpcClient::socketPathFromEnvironment() {
    for (const char* name : {"SWAYSOCK", "I3SOCK"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

Expected<std::unique_ptr<I3IpcClient>, std::string> I3IpcClient::connect(const std::string& path, RunLoop& loop) {
    return wrap(JsonSocketClient::connect(path, loop, i3Protocol));
}

Expected<std::unique_ptr<I3IpcClient>, std::string> I3IpcClient::adopt(int socketFd, RunLoop& loop) {
    return wrap(JsonSocketClient::adopt(socketFd, loop, i3Protocol));
}

Expected<std::unique_ptr<I3IpcClient>, std::string> I3IpcClient::wrap(
    Expected<std::unique_ptr<JsonSocketClient>, std::string> socket) {
    if (!socket) return unexpected(socket.error());
    return std::unique_ptr<I3IpcClient>(new I3IpcClient(std::move(socket).value()));
}

Expected<nlohmann::json, std::string> I3IpcClient::request(std::uint32_t type, std::string_view payload,
                                                           std::chrono::milliseconds timeout) {
    const std::string name = messageTypeName(type);
    auto reply = socket_->request(type, payload, name, timeout);
    if (!reply) return unexpected(reply.error());
    if (reply->type != type) {
        return unexpected("The answer to " + name + " came as the reply to " + messageTypeName(reply->type) + ".");
    }
    if (!reply->body) return unexpected("The reply to " + name + " is not JSON: " + reply->body.error());
    return *reply->body;
}

Expected<std::vector<CommandOutcome>, std::string> I3IpcClient::runCommand(std::string_view commands,
                                                                           std::chrono::milliseconds timeout) {
    auto reply = request(I3MessageType::runCommand, commands, timeout);
    if (!reply) return unexpected(reply.error());
    return readCommandOutcomes(*reply);
}

Expected<std::monostate, std::string> I3IpcClient::subscribe(const std::vector<std::string>& eventNames,
                                                             std::chrono::milliseconds timeout) {
    auto reply = request(I3MessageType::subscribe, nlohmann::json(eventNames).dump(), timeout);
    if (!reply) return unexpected(reply.error());
    return readSubscribeOutcome(*reply);
}

}  // namespace qorl::sway
