// The texts this program sends to Hyprland's request socket: the reads, a window's move, its key bindings.
#include "platform/hyprland/HyprlandCommands.hpp"

#include "platform/hyprland/HyprlandReplies.hpp"

#include <cmath>

namespace qorl::hyprland {
namespace {

std::string whole(double value) { return std::to_string(std::lround(value)); }

std::string dispatch(std::string_view dispatcher, const std::string& arguments, std::uint64_t address) {
    return "hl.dispatch(hl.dsp.window." + std::string(dispatcher) + "({" + arguments +
           (arguments.empty() ? "" : ", ") + "window = " + luaString(addressSelector(address)) + "})); ";
}

std::string bindingEntry(std::string_view keys) { return std::string(bindingTable) + "[" + luaString(keys) + "]"; }

}  // namespace

std::string luaString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            // Three digits, so that a digit after it is never read as part of it.
            const std::string digits = std::to_string(byte);
            quoted += "\\" + std::string(3 - digits.size(), '0') + digits;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string placementRequest(std::uint64_t address, const Frame& box, bool leaveFullscreen, bool makeFloating,
                             std::string_view onto) {
    std::string code = "eval ";
    if (leaveFullscreen) code += dispatch("fullscreen_state", "internal = 0, client = 0, action = \"set\"", address);
    if (makeFloating) code += dispatch("float", "action = \"enable\"", address);
    if (!onto.empty()) code += dispatch("move", "monitor = " + luaString(onto), address);
    code += dispatch("resize", "x = " + whole(box.width) + ", y = " + whole(box.height), address);
    code += dispatch("move", "x = " + whole(box.x) + ", y = " + whole(box.y), address);
    code.pop_back();
    return code;
}

std::string bindRequest(std::string_view keys) {
    const std::string table(bindingTable);
    return "eval " + table + " = " + table + " or {}; " + bindingEntry(keys) + " = hl.bind(" + luaString(keys) +
           ", hl.dsp.event(" + luaString(std::string(bindingEventMarker) + std::string(keys)) + "))";
}

std::string unbindRequest(std::string_view keys) {
    const std::string entry = bindingEntry(keys);
    const std::string table(bindingTable);
    return "eval if " + table + " and " + entry + " then " + entry + ":remove(); " + entry + " = nil end";
}

std::string unbindAllRequest() {
    const std::string table(bindingTable);
    return "eval if " + table + " then for _, bind in pairs(" + table + ") do bind:remove() end end; " + table +
           " = {}";
}

}  // namespace qorl::hyprland
