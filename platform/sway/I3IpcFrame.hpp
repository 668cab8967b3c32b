// i3-IPC framing: a message into bytes, and bytes read from the socket back into whole messages.
#pragma once

#include "common/Expected.hpp"
#include "platform/sway/I3IpcProtocol.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::sway {

struct I3Message {
    std::uint32_t type = 0;
    std::string payload;

    friend bool operator==(const I3Message&, const I3Message&) = default;
};

// The header and payload of one message, ready to write.
std::string encodeMessage(std::uint32_t type, std::string_view payload);

// Collects the bytes of the stream as they come, in pieces of any size, and hands out whole messages.
// Memory grows only with the bytes that really arrived, never with what a header announces. A stream
// that is not i3-IPC (wrong magic, a length over the limit) cannot be resynchronised: the reader then
// keeps its error for good.
class I3FrameReader {
public:
    explicit I3FrameReader(std::size_t maxPayloadSize = i3IpcMaxPayloadSize) : maxPayloadSize_(maxPayloadSize) {}

    void append(std::string_view bytes);

    // The next whole message; nothing while more bytes are needed; a sentence once the stream is broken.
    Expected<std::optional<I3Message>, std::string> next();

    // Whether part of a message has arrived and its rest has not (whole messages not yet taken aside).
    bool midMessage() const noexcept;

private:
    std::size_t maxPayloadSize_;
    std::string buffer_;
    std::size_t consumed_ = 0;  // bytes at the front of buffer_ already handed out
    std::optional<std::string> error_;
};

}  // namespace qorl::sway
