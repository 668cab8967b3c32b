// Hyprland's event socket: lines `EVENT>>DATA`, read from the run loop.
#include "platform/hyprland/HyprlandEvents.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace qorl::hyprland {
namespace {

// A dispatch reads a bounded amount, so that a peer that never stops writing cannot keep the run loop from
// its other sources; the rest waits for the next round.
constexpr std::size_t kReadPerDispatch = 1024 * 1024;

}  // namespace

std::optional<HyprlandEvent> parseEventLine(std::string_view line) {
    const std::size_t separator = line.find(">>");
    if (separator == std::string_view::npos) return std::nullopt;
    return HyprlandEvent{std::string(line.substr(0, separator)), std::string(line.substr(separator + 2))};
}

Expected<std::unique_ptr<HyprlandEvents>, std::string> HyprlandEvents::connect(const std::filesystem::path& path,
                                                                              RunLoop& loop) {
    const std::string text = path.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return unexpected("Hyprland's event socket path \"" + text + "\" is empty or too long for a Unix socket.");
    }
    std::memcpy(address.sun_path, text.data(), text.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return unexpected("Cannot make a socket for Hyprland's events: " + std::string(std::strerror(errno)) + ".");
    // A local connect completes at once, so it is made before the socket turns non-blocking.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return unexpected("Cannot connect to Hyprland's event socket \"" + text + "\": " + std::strerror(error) + ".");
    }
    std::unique_ptr<HyprlandEvents> events(new HyprlandEvents(fd));
    events->watch_ = loop.watchReadable(fd, [raw = events.get()] { raw->dispatch(); });
    return events;
}

HyprlandEvents::~HyprlandEvents() {
    watch_.reset();
    ::close(fd_);
}

std::unique_ptr<Subscription> HyprlandEvents::onEvent(std::function<void(const HyprlandEvent&)> handler) {
    return eventHandlers_.add(std::move(handler));
}

std::unique_ptr<Subscription> HyprlandEvents::onClosed(std::function<void(const std::string&)> closed) {
    return closedHandlers_.add(std::move(closed));
}

void HyprlandEvents::fail(std::string reason) {
    if (closeReason_) return;
    closeReason_ = std::move(reason);
    watch_.reset();
}

void HyprlandEvents::dispatch() {
    const std::weak_ptr<int> alive = lifetime_;
    std::array<char, 64 * 1024> chunk;
    for (std::size_t total = 0; !closeReason_ && total < kReadPerDispatch;) {
        const ssize_t got = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got > 0) {
            buffer_.append(chunk.data(), static_cast<std::size_t>(got));
            total += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        fail(got == 0 ? "Hyprland closed its event socket."
                      : "Reading Hyprland's event socket failed: " + std::string(std::strerror(errno)) + ".");
    }

    // The whole lines are taken out first, so that a handler that reads more cannot disturb the walk.
    std::vector<HyprlandEvent> events;
    std::size_t start = 0;
    bool tooLong = false;
    for (std::size_t end; !tooLong && (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1) {
        tooLong = end - start > maxLineLength;
        if (tooLong) break;
        if (auto event = parseEventLine(std::string_view(buffer_).substr(start, end - start))) {
            events.push_back(std::move(*event));
        }
    }
    buffer_.erase(0, start);
    if (tooLong || buffer_.size() > maxLineLength) {
        buffer_.clear();
        fail("Hyprland's event socket sent a line longer than " + std::to_string(maxLineLength) +
             " bytes, so its events are out of step.");
    }
    for (const HyprlandEvent& event : events) {
        eventHandlers_.call(event);
        if (alive.expired()) return;
    }
    if (closeReason_ && !closedNoticeSent_) {
        closedNoticeSent_ = true;
        const std::string reason = *closeReason_;
        closedHandlers_.call(reason);  // may destroy this object: nothing of it is used afterwards
    }
}

}  // namespace qorl::hyprland
