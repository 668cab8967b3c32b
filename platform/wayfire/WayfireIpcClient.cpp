// Wayfire's IPC socket: method calls answered within a time bound, events delivered from the run loop.
#include "platform/wayfire/WayfireIpcClient.hpp"

#include "common/TextElision.hpp"

#include <cstddef>
#include <utility>

namespace qorl::wayfire {
namespace {

// Wayfire's own limit on one message, both ways.
constexpr std::size_t kMaxMessage = std::size_t{1} << 20;
const SocketProtocol wayfireProtocol{FrameLayout{"Wayfire IPC", "", false, nullptr}, kMaxMessage,
                                     SocketProtocol::EventsBy::eventMember};

// Wayfire's answer when no plugin has registered the method.
constexpr const char* kNoSuchMethod = "No such method found!";

}  // namespace

Expected<std::unique_ptr<WayfireIpcClient>, std::string> WayfireIpcClient::connect(const std::string& path,
                                                                                   RunLoop& loop) {
    return wrap(JsonSocketClient::connect(path, loop, wayfireProtocol));
}

Expected<std::unique_ptr<WayfireIpcClient>, std::string> WayfireIpcClient::adopt(int socketFd, RunLoop& loop) {
    return wrap(JsonSocketClient::adopt(socketFd, loop, wayfireProtocol));
}

Expected<std::unique_ptr<WayfireIpcClient>, std::string> WayfireIpcClient::wrap(
    Expected<std::unique_ptr<JsonSocketClient>, std::string> socket) {
    if (!socket) return unexpected(socket.error());
    return std::unique_ptr<WayfireIpcClient>(new WayfireIpcClient(std::move(socket).value()));
}

Expected<nlohmann::json, CallError> WayfireIpcClient::call(const std::string& method, const nlohmann::json& data,
                                                           std::chrono::milliseconds timeout) {
    const nlohmann::json message{{"method", method}, {"data", data}};
    auto reply = socket_->request(0, message.dump(), method, timeout);
    if (!reply) return unexpected(CallError{CallError::Kind::failed, reply.error()});
    if (!reply->body) {
        return unexpected(CallError{CallError::Kind::failed, "The reply to " + method + " is not JSON: " + reply->body.error()});
    }
    nlohmann::json body = std::move(reply).value().body.value();
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end()) {
            const std::string text = error->is_string() ? error->get<std::string>() : error->dump();
            const auto kind = text == kNoSuchMethod ? CallError::Kind::noSuchMethod : CallError::Kind::refused;
            return unexpected(CallError{kind, text});
        }
    }
    return body;
}

std::string describe(const std::string& method, const CallError& error) {
    switch (error.kind) {
    case CallError::Kind::noSuchMethod: return "Wayfire knows no method " + method + " (its plugin is not loaded).";
    case CallError::Kind::refused: return "Wayfire refused " + method + ": " + unicode::logQuote(error.sentence) + ".";
    case CallError::Kind::failed: break;
    }
    return error.sentence;
}

}  // namespace qorl::wayfire
