// Length-prefixed message framing of a compositor's socket: a message into bytes, and bytes read in pieces
// back into whole messages, for any header of an optional magic, a 32-bit length and an optional 32-bit type.
#include "platform/linux/FrameReader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorl {
namespace {

std::uint32_t readNative32(const char* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void appendNative32(std::string& out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string encodeFrame(const FrameLayout& layout, std::uint32_t type, std::string_view payload) {
    std::string out;
    out.reserve(layout.headerSize() + payload.size());
    out.append(layout.magic);
    appendNative32(out, static_cast<std::uint32_t>(payload.size()));
    if (layout.typed) appendNative32(out, type);
    out.append(payload);
    return out;
}

void FrameReader::append(std::string_view bytes) {
    if (error_) return;
    // Handed-out bytes are dropped only when they are most of the buffer, so that moving the rest
    // costs no more than the reads that brought it.
    if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

bool FrameReader::midMessage() const noexcept {
    std::string_view pending = std::string_view(buffer_).substr(consumed_);
    const std::size_t header = layout_.headerSize();
    while (pending.size() >= header) {
        const std::size_t length = readNative32(pending.data() + layout_.magic.size());
        if (pending.size() - header < length) return true;
        pending.remove_prefix(header + length);
    }
    return !pending.empty();
}

Expected<std::optional<FramedMessage>, std::string> FrameReader::next() {
    if (error_) return unexpected(*error_);
    const std::string_view pending = std::string_view(buffer_).substr(consumed_);
    const std::string_view magic = layout_.magic;
    // The magic is checked as soon as its bytes are there, so that a peer speaking something else is
    // found at once rather than when a header's worth has come.
    const std::size_t magicBytes = std::min(pending.size(), magic.size());
    if (pending.substr(0, magicBytes) != magic.substr(0, magicBytes)) {
        error_ = "The peer sent something that is not an " + std::string(layout_.protocol) + " message (no \"" +
                 std::string(magic) + "\" at its start).";
        return unexpected(*error_);
    }
    const std::size_t header = layout_.headerSize();
    if (pending.size() < header) return std::optional<FramedMessage>{};
    const std::uint32_t length = readNative32(pending.data() + magic.size());
    const std::uint32_t type = layout_.typed ? readNative32(pending.data() + magic.size() + 4) : 0;
    if (length > maxPayloadSize_) {
        const std::string typeText =
            layout_.typed && layout_.typeName != nullptr ? " (" + layout_.typeName(type) + ")" : std::string();
        error_ = "The peer announced a message of " + std::to_string(length) + " bytes" + typeText +
                 ", over the limit of " + sizeText(maxPayloadSize_) + ".";
        return unexpected(*error_);
    }
    if (pending.size() - header < length) return std::optional<FramedMessage>{};
    FramedMessage message{type, std::string(pending.substr(header, length))};
    consumed_ += header + length;
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    }
    return std::optional<FramedMessage>(std::move(message));
}

}  // namespace qorl
