// Length-prefixed message framing of a compositor's socket: a message into bytes, and bytes read in pieces
// back into whole messages, for any header of an optional magic, a 32-bit length and an optional 32-bit type.
#pragma once

#include "common/Expected.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorl {

// The shape of every message's header: `magic`, then the payload's length, then (when `typed`) the
// message type, both 32 bits in the machine's byte order, then the payload.
struct FrameLayout {
    std::string_view protocol;  // the protocol's name in sentences ("i3-IPC")
    std::string_view magic;     // may be empty
    bool typed = false;
    // A type's name in sentences, for typed layouts; may be null.
    std::string (*typeName)(std::uint32_t type) = nullptr;

    constexpr std::size_t headerSize() const noexcept { return magic.size() + (typed ? 8 : 4); }
};

struct FramedMessage {
    std::uint32_t type = 0;  // 0 where the layout has no type
    std::string payload;

    friend bool operator==(const FramedMessage&, const FramedMessage&) = default;
};

// The header and payload of one message, ready to write.
std::string encodeFrame(const FrameLayout& layout, std::uint32_t type, std::string_view payload);

// Collects the bytes of the stream as they come, in pieces of any size, and hands out whole messages.
// Memory grows only with the bytes that really arrived, never with what a header announces. A stream
// that breaks the layout (wrong magic, a length over the limit) cannot be resynchronised: the reader then
// keeps its error for good.
class FrameReader {
public:
    FrameReader(const FrameLayout& layout, std::size_t maxPayloadSize) : layout_(layout), maxPayloadSize_(maxPayloadSize) {}

    void append(std::string_view bytes);

    // The next whole message; nothing while more bytes are needed; a sentence once the stream is broken.
    Expected<std::optional<FramedMessage>, std::string> next();

    // Whether part of a message has arrived and its rest has not (whole messages not yet taken aside).
    bool midMessage() const noexcept;

    const FrameLayout& layout() const noexcept { return layout_; }
    std::size_t maxPayloadSize() const noexcept { return maxPayloadSize_; }

private:
    FrameLayout layout_;
    std::size_t maxPayloadSize_;
    std::string buffer_;
    std::size_t consumed_ = 0;  // bytes at the front of buffer_ already handed out
    std::optional<std::string> error_;
};

}  // namespace qorl
