// The i3-IPC protocol's numbers: the names of message types for error sentences.
#include "platform/sway/I3IpcProtocol.hpp"

namespace qorl::sway {

// Maps the request types 0 to 12 to fixed names through one switch that holds no state, so every
// value gives some text.
std::string messageTypeName(std::uint32_t type) {
    switch (type) {
        case I3MessageType::runCommand: return "RUN_COMMAND";
        case I3MessageType::getWorkspaces: return "GET_WORKSPACES";
        case I3MessageType::subscribe: return "SUBSCRIBE";
        case I3MessageType::getOutputs: return "GET_OUTPUTS";
        case I3MessageType::getTree: return "GET_TREE";
        case I3MessageType::getMarks: return "GET_MARKS";
        case I3MessageType::getBarConfig: return "GET_BAR_CONFIG";
        case I3MessageType::getVersion: return "GET_VERSION";
        case I3MessageType::getBindingModes: return "GET_BINDING_MODES";
        case I3MessageType::getConfig: return "GET_CONFIG";
        case I3MessageType::sendTick: return "SEND_TICK";
        case I3MessageType::sync: return "SYNC";
        case I3MessageType::getBindingState: return "GET_BINDING_STATE";
        // Event types have no case of their own and end up here with their high bit kept: a window
        // event, 0x80000003, reads "message type 2147483651".
        default: return "message type " + std::to_string(type);
    }
}

}  // namespace qorl::sway
