// The one i3-IPC client of the sway and i3 backends: requests answered within a time bound, events
// delivered from the run loop.
#include "platform/sway/I3IpcClient.hpp"

#include "config/JsonReader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qorl::sway {
namespace {

using Clock = std::chrono::steady_clock;

// One read's worth; a dispatch reads a bounded number of them so that a peer that never stops
// sending cannot keep the run loop from its other sources.
constexpr std::size_t readChunk = 64 * 1024;
constexpr std::size_t readLimitPerDispatch = 4 * 1024 * 1024;

std::string systemError(int error) { return std::strerror(error); }

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::optional<std::string> I3IpcClient::socketPathFromEnvironment() {
    for (const char* name : {"SWAYSOCK", "I3SOCK"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string(value);
    }
    return std::nullopt;
}

Expected<std::unique_ptr<I3IpcClient>, std::string> I3IpcClient::connect(const std::string& path, RunLoop& loop) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return unexpected("The i3-IPC socket path \"" + path + "\" is empty or too long for a Unix socket.");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return unexpected("Cannot make a socket for i3-IPC: " + systemError(errno) + ".");
    // A local connect completes at once, so it is made before the socket turns non-blocking.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return unexpected("Cannot connect to the i3-IPC socket \"" + path + "\": " + systemError(error) + ".");
    }
    return adopt(fd, loop);
}

Expected<std::unique_ptr<I3IpcClient>, std::string> I3IpcClient::adopt(int socketFd, RunLoop& loop) {
    const int flags = ::fcntl(socketFd, F_GETFL);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (flags < 0 || ::fcntl(socketFd, F_SETFL, flags | O_NONBLOCK) != 0 || wakeFd < 0) {
        const int error = errno;
        if (wakeFd >= 0) ::close(wakeFd);
        ::close(socketFd);
        return unexpected("Cannot prepare the i3-IPC socket: " + systemError(error) + ".");
    }
    std::unique_ptr<I3IpcClient> client(new I3IpcClient(socketFd, wakeFd));
    client->watch(loop);
    return client;
}

I3IpcClient::I3IpcClient(int socketFd, int wakeFd) : socketFd_(socketFd), wakeFd_(wakeFd) {}

I3IpcClient::~I3IpcClient() {
    // The watches go before the descriptors they watch.
    socketWatch_.reset();
    wakeWatch_.reset();
    ::close(wakeFd_);
    ::close(socketFd_);
}

void I3IpcClient::watch(RunLoop& loop) {
    socketWatch_ = loop.watchReadable(socketFd_, [this] { dispatchEvents(); });
    wakeWatch_ = loop.watchReadable(wakeFd_, [this] { dispatchEvents(); });
}

std::unique_ptr<Subscription> I3IpcClient::onEvent(std::function<void(const I3Event&)> handler) {
    return eventHandlers_.add(std::move(handler));
}

std::unique_ptr<Subscription> I3IpcClient::onClosed(std::function<void(const std::string&)> closed) {
    return closedHandlers_.add(std::move(closed));
}

std::unique_ptr<Subscription> I3IpcClient::onIgnoredMessage(std::function<void(const std::string&)> ignored) {
    return ignoredHandlers_.add(std::move(ignored));
}

void I3IpcClient::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

void I3IpcClient::hold(I3Event event) {
    if (held_.empty()) wake();
    held_.push_back(std::move(event));
}

void I3IpcClient::fail(std::string reason) {
    if (closeReason_) return;
    closeReason_ = std::move(reason);
    socketWatch_.reset();
    wake();
}

I3IpcClient::ReadResult I3IpcClient::readAvailable(std::size_t limit) {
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
            fail(reader_.midMessage() ? "The i3-IPC connection was closed in the middle of a message."
                                      : "The i3-IPC connection was closed by the other end.");
        } else {
            fail("Reading from the i3-IPC socket failed: " + systemError(errno) + ".");
        }
        return ReadResult::ended;
    }
    return result;
}

std::optional<I3Message> I3IpcClient::takeMessagesUntilReply() {
    for (;;) {
        auto message = reader_.next();
        if (!message) {
            fail(message.error());
            return std::nullopt;
        }
        std::optional<I3Message> next = std::move(message).value();
        if (!next) return std::nullopt;
        I3Message& taken = *next;
        if (isEvent(taken.type)) {
            auto body = JsonReader::read(taken.payload);
            if (body) {
                hold(I3Event{taken.type, std::move(body).value()});
            } else {
                ignoredHandlers_.call("An i3-IPC event (type " + std::to_string(taken.type & ~I3EventType::flag) +
                                      ") is not JSON: " + body.error());
            }
            continue;
        }
        if (repliesToSkip_ > 0) {
            --repliesToSkip_;
            continue;
        }
        return std::move(taken);
    }
}

bool I3IpcClient::writeAll(std::string_view bytes, Clock::time_point deadline, std::string& error) {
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
            error = "The i3-IPC socket did not take the request in time.";
            // Half a message leaves the stream unreadable for the peer; nothing sent leaves it whole.
            if (sent > 0) fail(error);
            return false;
        }
        error = errno == EPIPE || errno == ECONNRESET
                    ? "The i3-IPC connection was closed by the other end."
                    : "Writing to the i3-IPC socket failed: " + systemError(errno) + ".";
        fail(error);
        return false;
    }
    return true;
}

Expected<nlohmann::json, std::string> I3IpcClient::request(std::uint32_t type, std::string_view payload,
                                                           std::chrono::milliseconds timeout) {
    if (closeReason_) return unexpected(*closeReason_);
    const std::string name = messageTypeName(type);
    if (payload.size() > i3IpcMaxPayloadSize) {
        return unexpected("The " + name + " request is too large to send (" + std::to_string(payload.size()) +
                          " bytes).");
    }
    const auto deadline = Clock::now() + timeout;
    std::string error;
    if (!writeAll(encodeMessage(type, payload), deadline, error)) return unexpected(std::move(error));

    for (;;) {
        std::optional<I3Message> reply = takeMessagesUntilReply();
        if (closeReason_ && !reply) return unexpected(*closeReason_);
        if (reply) {
            if (reply->type != type) {
                return unexpected("The answer to " + name + " came as the reply to " + messageTypeName(reply->type) +
                                  ".");
            }
            // Messages read with the reply wait in the buffer, where no socket watch sees them: the run loop
            // is woken to take them.
            wake();
            auto document = JsonReader::read(reply->payload);
            if (!document) return unexpected("The reply to " + name + " is not JSON: " + document.error());
            return std::move(document).value();
        }
        const int left = millisecondsLeft(deadline);
        pollfd descriptor{socketFd_, POLLIN, 0};
        if (left == 0 || ::poll(&descriptor, 1, left) == 0) {
            // Replies come in order: the one owed to this request is dropped whenever it arrives.
            ++repliesToSkip_;
            return unexpected("No reply to " + name + " within " + std::to_string(timeout.count()) + " ms.");
        }
        readAvailable(readLimitPerDispatch);
    }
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

void I3IpcClient::dispatchEvents() {
    if (dispatching_) return;
    dispatching_ = true;
    const std::weak_ptr<int> alive = lifetime_;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(wakeFd_, &count, sizeof count);

    if (!closeReason_) readAvailable(readLimitPerDispatch);
    // Whatever came whole before the end is still delivered; a reply here answers nobody.
    // A handler's request may read past its reply: what came after it is taken in the next round.
    for (;;) {
        while (std::optional<I3Message> stray = takeMessagesUntilReply()) {
            ignoredHandlers_.call("An i3-IPC reply (" + messageTypeName(stray->type) + ") came with no request waiting.");
            if (alive.expired()) return;
        }
        if (held_.empty()) break;
        while (!held_.empty()) {
            const I3Event event = std::move(held_.front());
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

}  // namespace qorl::sway
