// A compositor's socket carrying JSON in length-prefixed messages (i3-IPC, Wayfire's IPC): requests answered
// within a time bound, events delivered from the run loop.
#include "platform/linux/JsonSocketClient.hpp"

#include "config/JsonReader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qorl {
namespace {

using Clock = std::chrono::steady_clock;

// One read's worth; a dispatch reads a bounded number of them so that a peer that never stops
// sending cannot keep the run loop from its other sources.
constexpr std::size_t readChunk = 64 * 1024;
constexpr std::size_t readLimitPerDispatch = 4 * 1024 * 1024;
constexpr std::uint32_t eventTypeBit = 0x80000000;

std::string systemError(int error) { return std::strerror(error); }

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// "An i3-IPC reply", "A Wayfire IPC reply".
std::string withArticle(std::string_view name) {
    const bool vowel = !name.empty() && std::string_view("aeiouAEIOU").find(name.front()) != std::string_view::npos;
    return (vowel ? "An " : "A ") + std::string(name);
}

}  // namespace

Expected<std::unique_ptr<JsonSocketClient>, std::string> JsonSocketClient::connect(const std::string& path,
                                                                                   RunLoop& loop,
                                                                                   const SocketProtocol& protocol) {
    const std::string name(protocol.layout.protocol);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return unexpected("The " + name + " socket path \"" + path + "\" is empty or too long for a Unix socket.");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return unexpected("Cannot make a socket for " + name + ": " + systemError(errno) + ".");
    // A local connect completes at once, so it is made before the socket turns non-blocking.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return unexpected("Cannot connect to the " + name + " socket \"" + path + "\": " + systemError(error) + ".");
    }
    return adopt(fd, loop, protocol);
}

Expected<std::unique_ptr<JsonSocketClient>, std::string> JsonSocketClient::adopt(int socketFd, RunLoop& loop,
                                                                                 const SocketProtocol& protocol) {
    const int flags = ::fcntl(socketFd, F_GETFL);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (flags < 0 || ::fcntl(socketFd, F_SETFL, flags | O_NONBLOCK) != 0 || wakeFd < 0) {
        const int error = errno;
        if (wakeFd >= 0) ::close(wakeFd);
        ::close(socketFd);
        return unexpected("Cannot prepare the " + std::string(protocol.layout.protocol) +
                          " socket: " + systemError(error) + ".");
    }
    std::unique_ptr<JsonSocketClient> client(new JsonSocketClient(socketFd, wakeFd, protocol));
    client->watch(loop);
    return client;
}

JsonSocketClient::JsonSocketClient(int socketFd, int wakeFd, const SocketProtocol& protocol)
    : socketFd_(socketFd), wakeFd_(wakeFd), protocol_(protocol), reader_(protocol.layout, protocol.maxPayloadSize) {}

JsonSocketClient::~JsonSocketClient() {
    // The watches go before the descriptors they watch.
    socketWatch_.reset();
    wakeWatch_.reset();
    ::close(wakeFd_);
    ::close(socketFd_);
}

void JsonSocketClient::watch(RunLoop& loop) {
    socketWatch_ = loop.watchReadable(socketFd_, [this] { dispatchEvents(); });
    wakeWatch_ = loop.watchReadable(wakeFd_, [this] { dispatchEvents(); });
}

std::unique_ptr<Subscription> JsonSocketClient::onEvent(std::function<void(const SocketEvent&)> handler) {
    return eventHandlers_.add(std::move(handler));
}

std::unique_ptr<Subscription> JsonSocketClient::onClosed(std::function<void(const std::string&)> closed) {
    return closedHandlers_.add(std::move(closed));
}

std::unique_ptr<Subscription> JsonSocketClient::onIgnoredMessage(std::function<void(const std::string&)> ignored) {
    return ignoredHandlers_.add(std::move(ignored));
}

void JsonSocketClient::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

void JsonSocketClient::hold(SocketEvent event) {
    if (held_.empty()) wake();
    held_.push_back(std::move(event));
}

void JsonSocketClient::fail(std::string reason) {
    if (closeReason_) return;
    closeReason_ = std::move(reason);
    socketWatch_.reset();
    wake();
}

JsonSocketClient::ReadResult JsonSocketClient::readAvailable(std::size_t limit) {
    std::array<char, readChunk> chunk;
    ReadResult result = ReadResult::nothingNow;
    for (std::size_t total = 0; total < limit;) {
        const ssize_t got = ::recv(socketFd_, chunk.data(), chunk.size(), 0);
        if (got > 0) {
            reader_.append(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            total += static_cast<std::size_t>(got);
            result = ReadResult::someBytes;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
        // The bytes already read are still handed out; the end is reported once they are taken.
        if (got == 0) {
            fail(reader_.midMessage() ? "The " + protocolName() + " connection was closed in the middle of a message."
                                      : "The " + protocolName() + " connection was closed by the other end.");
        } else {
            fail("Reading from the " + protocolName() + " socket failed: " + systemError(errno) + ".");
        }
        return ReadResult::ended;
    }
    return result;
}

std::optional<SocketReply> JsonSocketClient::takeMessagesUntilReply() {
    for (;;) {
        auto message = reader_.next();
        if (!message) {
            fail(message.error());
            return std::nullopt;
        }
        std::optional<FramedMessage> next = std::move(message).value();
        if (!next) return std::nullopt;
        auto body = JsonReader::read(next->payload);
        const bool event = protocol_.eventsBy == SocketProtocol::EventsBy::typeHighBit
                               ? (next->type & eventTypeBit) != 0
                               : body && body->is_object() && body->contains("event");
        if (event) {
            if (body) {
                hold(SocketEvent{next->type, std::move(body).value()});
            } else {
                ignoredHandlers_.call(withArticle(protocol_.layout.protocol) + " event (type " +
                                      std::to_string(next->type & ~eventTypeBit) + ") is not JSON: " + body.error());
            }
            continue;
        }
        if (repliesToSkip_ > 0) {
            --repliesToSkip_;
            continue;
        }
        return SocketReply{next->type, std::move(body)};
    }
}

bool JsonSocketClient::writeAll(std::string_view bytes, Clock::time_point deadline, std::string& error) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t wrote = ::send(socketFd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = millisecondsLeft(deadline);
            pollfd descriptor{socketFd_, POLLOUT, 0};
            if (left > 0 && ::poll(&descriptor, 1, left) >= 0) continue;
            error = "The " + protocolName() + " socket did not take the request in time.";
            // Half a message leaves the stream unreadable for the peer; nothing sent leaves it whole.
            if (sent > 0) fail(error);
            return false;
        }
        error = errno == EPIPE || errno == ECONNRESET
                    ? "The " + protocolName() + " connection was closed by the other end."
                    : "Writing to the " + protocolName() + " socket failed: " + systemError(errno) + ".";
        fail(error);
        return false;
    }
    return true;
}

Expected<SocketReply, std::string> JsonSocketClient::request(std::uint32_t type, std::string_view payload,
                                                             const std::string& what,
                                                             std::chrono::milliseconds timeout) {
    if (closeReason_) return unexpected(*closeReason_);
    if (payload.size() > protocol_.maxPayloadSize) {
        return unexpected("The " + what + " request is too large to send (" + std::to_string(payload.size()) +
                          " bytes).");
    }
    const auto deadline = Clock::now() + timeout;
    std::string error;
    if (!writeAll(encodeFrame(protocol_.layout, type, payload), deadline, error)) return unexpected(std::move(error));

    for (;;) {
        std::optional<SocketReply> reply = takeMessagesUntilReply();
        if (closeReason_ && !reply) return unexpected(*closeReason_);
        if (reply) {
            // Messages read with the reply wait in the buffer, where no socket watch sees them: the run loop
            // is woken to take them.
            wake();
            return std::move(*reply);
        }
        const int left = millisecondsLeft(deadline);
        pollfd descriptor{socketFd_, POLLIN, 0};
        if (left == 0 || ::poll(&descriptor, 1, left) == 0) {
            // Replies come in order: the one owed to this request is dropped whenever it arrives.
            ++repliesToSkip_;
            return unexpected("No reply to " + what + " within " + std::to_string(timeout.count()) + " ms.");
        }
        readAvailable(readLimitPerDispatch);
    }
}

void JsonSocketClient::dispatchEvents() {
    if (dispatching_) return;
    dispatching_ = true;
    const std::weak_ptr<int> alive = lifetime_;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(wakeFd_, &count, sizeof count);

    if (!closeReason_) readAvailable(readLimitPerDispatch);
    // Whatever came whole before the end is still delivered; a reply here answers nobody.
    // A handler's request may read past its reply: what came after it is taken in the next round.
    for (;;) {
        while (std::optional<SocketReply> stray = takeMessagesUntilReply()) {
            const auto typeName = protocol_.layout.typeName;
            const std::string named = protocol_.layout.typed && typeName != nullptr
                                          ? " (" + typeName(stray->type) + ")"
                                          : std::string();
            ignoredHandlers_.call(withArticle(protocol_.layout.protocol) + " reply" + named +
                                  " came with no request waiting.");
            if (alive.expired()) return;
        }
        if (held_.empty()) break;
        while (!held_.empty()) {
            const SocketEvent event = std::move(held_.front());
            held_.pop_front();
            eventHandlers_.call(event);
            if (alive.expired()) return;
        }
    }
    // Everything held has gone out, so a wake-up left by this round would only bring the loop back for nothing.
    [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &count, sizeof count);
    dispatching_ = false;
    if (closeReason_ && !closedNoticeSent_) {
        closedNoticeSent_ = true;
        wakeWatch_.reset();
        const std::string reason = *closeReason_;
        closedHandlers_.call(reason);  // may destroy the client: nothing of it is used afterwards
    }
}

}  // namespace qorl
