// A stand-in for Hyprland's two sockets: it answers requests from a script and records them, and sends events.
#include "tests/platform/hyprland/FakeHyprland.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qorl::testing {
namespace {

int listenOn(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (fd < 0 || text.size() >= sizeof address.sun_path) throw std::runtime_error("cannot make a socket at " + text);
    std::memcpy(address.sun_path, text.data(), text.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        throw std::runtime_error("cannot listen on " + text + ": " + std::strerror(errno));
    }
    return fd;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

}  // namespace

FakeHyprland::FakeHyprland() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qorl-hypr-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    runtime_ = pattern;
    signature_ = "0123abcd_1767000000_1234567890";
    std::filesystem::create_directories(runtime_ / "hypr" / signature_);
    requestListener_ = listenOn(requestSocket());
    eventListener_ = listenOn(eventSocket());
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { serve(); });
}

FakeHyprland::~FakeHyprland() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woke = ::write(wake_, &one, sizeof one);
    thread_.join();
    for (int fd : eventClients_) ::close(fd);
    for (int fd : held_) ::close(fd);
    for (int fd : {requestListener_, eventListener_, wake_}) {
        if (fd >= 0) ::close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

std::filesystem::path FakeHyprland::requestSocket() const { return runtime_ / "hypr" / signature_ / ".socket.sock"; }
std::filesystem::path FakeHyprland::eventSocket() const { return runtime_ / "hypr" / signature_ / ".socket2.sock"; }

void FakeHyprland::replySequence(const std::string& request, std::vector<std::string> replies) {
    std::lock_guard lock(mutex_);
    replies_[request] = std::move(replies);
    asked_[request] = 0;
}

void FakeHyprland::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeHyprland::neverAnswer(const std::string& request) {
    std::lock_guard lock(mutex_);
    silent_.push_back(request);
}

std::vector<std::string> FakeHyprland::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHyprland::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    arrivals_.clear();
}

std::optional<std::chrono::steady_clock::time_point> FakeHyprland::arrivalOf(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = requests_.size(); i-- > 0;) {
        if (requests_[i].starts_with(prefix)) return arrivals_[i];
    }
    return std::nullopt;
}

bool FakeHyprland::waitForEventClients(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return eventClients_.size() >= count; });
}

void FakeHyprland::sendRaw(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    for (int fd : eventClients_) writeAll(fd, bytes);
}

void FakeHyprland::end() {
    std::lock_guard lock(mutex_);
    // The serving thread sees each end and drops the client.
    for (int fd : eventClients_) ::shutdown(fd, SHUT_RDWR);
    std::error_code ignored;
    std::filesystem::remove(requestSocket(), ignored);
    std::filesystem::remove(eventSocket(), ignored);
}

void FakeHyprland::answer(int connection) {
    // Hyprland takes what has come once the connection turns readable as the whole request.
    std::string request;
    pollfd readable{connection, POLLIN, 0};
    if (::poll(&readable, 1, 2000) <= 0) {
        ::close(connection);
        return;
    }
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t got = ::recv(connection, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got > 0) {
            request.append(chunk.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    std::string reply;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        arrivals_.push_back(std::chrono::steady_clock::now());
        if (std::find(silent_.begin(), silent_.end(), request) != silent_.end()) {
            held_.push_back(connection);
            changed_.notify_all();
            return;
        }
        const auto scripted = replies_.find(request);
        if (auto handled = handler_ ? handler_(request) : std::nullopt) {
            reply = std::move(*handled);
        } else if (scripted != replies_.end() && !scripted->second.empty()) {
            std::size_t& count = asked_[request];
            reply = scripted->second[std::min(count, scripted->second.size() - 1)];
            ++count;
        } else {
            reply = request.starts_with("eval ") || request.starts_with("dispatch ") ? "ok" : "unknown request";
        }
        changed_.notify_all();
    }
    writeAll(connection, reply);
    ::close(connection);
}

void FakeHyprland::serve() {
    for (;;) {
        std::vector<pollfd> watched{{wake_, POLLIN, 0}, {requestListener_, POLLIN, 0}, {eventListener_, POLLIN, 0}};
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            for (int fd : eventClients_) watched.push_back({fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
        if (watched[0].revents != 0) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        if ((watched[1].revents & POLLIN) != 0) {
            const int connection = ::accept4(requestListener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) answer(connection);
        }
        if ((watched[2].revents & POLLIN) != 0) {
            const int connection = ::accept4(eventListener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                std::lock_guard lock(mutex_);
                eventClients_.push_back(connection);
                changed_.notify_all();
            }
        }
        // An event client that closes its end is dropped, as Hyprland drops it.
        for (std::size_t i = 3; i < watched.size(); ++i) {
            if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char byte;
            if (::recv(watched[i].fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0) continue;
            std::lock_guard lock(mutex_);
            const auto it = std::find(eventClients_.begin(), eventClients_.end(), watched[i].fd);
            if (it != eventClients_.end()) {
                ::close(*it);
                eventClients_.erase(it);
            }
        }
    }
}

std::string hyprlandData(std::string_view name) {
    std::ifstream file(std::filesystem::path(QORL_HYPRLAND_DATA) / std::string(name));
    if (!file) throw std::runtime_error("no test data file " + std::string(name));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace qorl::testing
