// i3-IPC framing: a message into bytes, and bytes read from the socket back into whole messages.
#include "platform/sway/I3IpcFrame.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qorl::sway {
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

std::string encodeMessage(std::uint32_t type, std::string_view payload) {
    std::string out;
    out.reserve(i3IpcHeaderSize + payload.size());
    out.append(i3IpcMagic);
    appendNative32(out, static_cast<std::uint32_t>(payload.size()));
    appendNative32(out, type);
    out.append(payload);
    return out;
}

void I3FrameReader::append(std::string_view bytes) {
    if (error_) return;
    // Handed-out bytes are dropped only when they are most of the buffer, so that moving the rest
    // costs no more than the reads that brought it.
    if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    buffer_.append(bytes);
}

bool I3FrameReader::midMessage() const noexcept {
    std::string_view pending = std::string_view(buffer_).substr(consumed_);
    while (pending.size() >= i3IpcHeaderSize) {
        const std::size_t length = readNative32(pending.data() + i3IpcMagic.size());
        if (pending.size() - i3IpcHeaderSize < length) return true;
        pending.remove_prefix(i3IpcHeaderSize + length);
    }
    return !pending.empty();
}

Expected<std::optional<I3Message>, std::string> I3FrameReader::next() {
    if (error_) return unexpected(*error_);
    const std::string_view pending = std::string_view(buffer_).substr(consumed_);
    // The magic is checked as soon as its bytes are there, so that a peer speaking something else is
    // found at once rather than when a header's worth has come.
    const std::size_t magicBytes = std::min(pending.size(), i3IpcMagic.size());
    if (pending.substr(0, magicBytes) != i3IpcMagic.substr(0, magicBytes)) {
        error_ = "The peer sent something that is not an i3-IPC message (no \"i3-ipc\" at its start).";
        return unexpected(*error_);
    }
    if (pending.size() < i3IpcHeaderSize) return std::optional<I3Message>{};
    const std::uint32_t length = readNative32(pending.data() + i3IpcMagic.size());
    const std::uint32_t type = readNative32(pending.data() + i3IpcMagic.size() + 4);
    if (length > maxPayloadSize_) {
        error_ = "The peer announced a message of " + std::to_string(length) + " bytes (" + messageTypeName(type) +
                 "), over the limit of " + sizeText(maxPayloadSize_) + ".";
        return unexpected(*error_);
    }
    if (pending.size() - i3IpcHeaderSize < length) return std::optional<I3Message>{};
    I3Message message{type, std::string(pending.substr(i3IpcHeaderSize, length))};
    consumed_ += i3IpcHeaderSize + length;
    if (consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    }
    return std::optional<I3Message>(std::move(message));
}

}  // namespace qorl::sway
