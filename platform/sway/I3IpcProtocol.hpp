// The i3-IPC protocol's numbers: message types, event types, the header's layout and the size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorl::sway {

namespace I3MessageType {
inline constexpr std::uint32_t runCommand = 0;
inline constexpr std::uint32_t getWorkspaces = 1;
inline constexpr std::uint32_t subscribe = 2;
inline constexpr std::uint32_t getOutputs = 3;
inline constexpr std::uint32_t getTree = 4;
inline constexpr std::uint32_t getMarks = 5;
inline constexpr std::uint32_t getBarConfig = 6;
inline constexpr std::uint32_t getVersion = 7;
inline constexpr std::uint32_t getBindingModes = 8;
inline constexpr std::uint32_t getConfig = 9;
inline constexpr std::uint32_t sendTick = 10;
inline constexpr std::uint32_t sync = 11;
inline constexpr std::uint32_t getBindingState = 12;
}  // namespace I3MessageType

// Events carry the high bit; everything else the peer sends is the reply to the oldest request.
namespace I3EventType {
inline constexpr std::uint32_t flag = 0x80000000;
inline constexpr std::uint32_t workspace = 0x80000000;
inline constexpr std::uint32_t output = 0x80000001;
inline constexpr std::uint32_t mode = 0x80000002;
inline constexpr std::uint32_t window = 0x80000003;
inline constexpr std::uint32_t barconfigUpdate = 0x80000004;
inline constexpr std::uint32_t binding = 0x80000005;
inline constexpr std::uint32_t shutdown = 0x80000006;
inline constexpr std::uint32_t tick = 0x80000007;
}  // namespace I3EventType

constexpr bool isEvent(std::uint32_t type) noexcept { return (type & I3EventType::flag) != 0; }

// "i3-ipc", then the payload's length and the message type, both 32 bits in the machine's byte order.
inline constexpr std::string_view i3IpcMagic = "i3-ipc";
inline constexpr std::size_t i3IpcHeaderSize = 14;

// A full tree of a busy desktop is a few megabytes; a length past this is a broken or hostile peer.
inline constexpr std::size_t i3IpcMaxPayloadSize = std::size_t{64} << 20;

// The name of a message type for error sentences ("GET_TREE"), or its number in decimal.
std::string messageTypeName(std::uint32_t type);

}  // namespace qorl::sway
