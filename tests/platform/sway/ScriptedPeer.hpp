// The other end of a socket client's pair (i3-IPC, or another framing), scripted by a test: it sends
// replies and events and reads the client's messages.
#pragma once

#include "platform/sway/I3IpcFrame.hpp"
#include "platform/sway/I3IpcProtocol.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::sway {

// A message header with any length, including ones no peer should send.
inline std::string header(std::uint32_t length, std::uint32_t type) {
    std::string out(i3IpcMagic);
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    return out;
}

// The other end of the client's socket, driven by the test.
class Peer {
public:
    explicit Peer(int fd, const FrameLayout& layout = i3FrameLayout, std::size_t maxPayloadSize = i3IpcMaxPayloadSize)
        : fd_(fd), layout_(layout), reader_(layout, maxPayloadSize) {}
    ~Peer() {
        if (sender_.joinable()) sender_.join();
        closeNow();
    }

    void send(std::string_view bytes) const { ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void send(std::uint32_t type, std::string_view payload) const { send(encodeFrame(layout_, type, payload)); }

    // Sends the pieces one after another from a thread, a pause before each, while the client waits;
    // then closes the socket if asked.
    void sendInPieces(std::vector<std::string> pieces, std::chrono::milliseconds pause, bool thenClose = false) {
        sender_ = std::thread([this, pieces = std::move(pieces), pause, thenClose] {
            for (const auto& piece : pieces) {
                std::this_thread::sleep_for(pause);
                [[maybe_unused]] ssize_t wrote = ::write(fd_, piece.data(), piece.size());
            }
            if (thenClose) ::shutdown(fd_, SHUT_RDWR);
        });
    }

    // The next message the client sent.
    I3Message receive() {
        for (;;) {
            auto next = reader_.next();
            if (!next) throw std::runtime_error(next.error());
            if (next->has_value()) return **next;
            pollfd descriptor{fd_, POLLIN, 0};
            if (::poll(&descriptor, 1, 5000) <= 0) throw std::runtime_error("the client sent nothing");
            char buffer[4096];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) throw std::runtime_error("the client closed the socket");
            reader_.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
    }

    void closeNow() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    FrameLayout layout_;
    FrameReader reader_;
    std::thread sender_;
};

}  // namespace qorl::sway
