// i3-IPC framing: its header's layout, a message into bytes, and the reader of whole messages.
#pragma once

#include "platform/linux/FrameReader.hpp"
#include "platform/sway/I3IpcProtocol.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorl::sway {

using I3Message = FramedMessage;

// "i3-ipc", the payload's length, the message type.
inline constexpr FrameLayout i3FrameLayout{"i3-IPC", i3IpcMagic, true, &messageTypeName};

// The header and payload of one message, ready to write.
inline std::string encodeMessage(std::uint32_t type, std::string_view payload) {
    return encodeFrame(i3FrameLayout, type, payload);
}

// The i3-IPC stream's reader, limited to `maxPayloadSize` a message.
class I3FrameReader : public FrameReader {
public:
    explicit I3FrameReader(std::size_t maxPayloadSize = i3IpcMaxPayloadSize) : FrameReader(i3FrameLayout, maxPayloadSize) {}
};

}  // namespace qorl::sway
