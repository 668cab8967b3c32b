// One request to Hyprland's request socket: a connection of its own, answered within a time bound.
#include "platform/hyprland/HyprlandRequest.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace qorl::hyprland {
namespace {

using Clock = std::chrono::steady_clock;

// j/clients of a few hundred windows is well under a megabyte.
constexpr std::size_t kReplyLimit = 16 * 1024 * 1024;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` on `fd` until the deadline; false when the time ran out or poll failed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd descriptor{fd, events, 0};
        const int ready = ::poll(&descriptor, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

}  // namespace

std::filesystem::path instanceFolder(const std::filesystem::path& runtimeFolder, std::string_view signature) {
    return runtimeFolder / "hypr" / std::string(signature);
}

Expected<std::string, std::string> HyprlandRequestSocket::ask(std::string_view request) const {
    const auto deadline = Clock::now() + timeout_;
    const std::string path = path_.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return unexpected("Hyprland's socket path \"" + path + "\" is empty or too long for a Unix socket.");
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return unexpected("Cannot make a socket for Hyprland: " + std::string(std::strerror(errno)) + ".");
    // A listener whose backlog is full refuses for now (EAGAIN): tried again shortly, within the bound.
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error == EAGAIN && millisecondsLeft(deadline) > 0) {
            ::poll(nullptr, 0, 5);
            continue;
        }
        return unexpected("Cannot connect to Hyprland's socket \"" + path + "\": " + std::strerror(error) + ".");
    }

    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t wrote = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd.get(), POLLOUT, deadline)) return unexpected(std::string("Hyprland did not take the request in time."));
        } else {
            return unexpected("Writing to Hyprland's socket failed: " + std::string(std::strerror(errno)) + ".");
        }
    }

    std::string reply;
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t got = ::recv(fd.get(), chunk.data(), chunk.size(), 0);
        if (got > 0) {
            reply.append(chunk.data(), static_cast<std::size_t>(got));
            if (reply.size() > kReplyLimit) {
                return unexpected("Hyprland's reply grew past " + std::to_string(kReplyLimit) + " bytes.");
            }
            continue;
        }
        if (got == 0) return reply;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return unexpected("Reading from Hyprland's socket failed: " + std::string(std::strerror(errno)) + ".");
        }
        if (!waitFor(fd.get(), POLLIN, deadline)) {
            return unexpected("No reply from Hyprland within " + std::to_string(timeout_.count()) + " ms.");
        }
    }
}

}  // namespace qorl::hyprland
