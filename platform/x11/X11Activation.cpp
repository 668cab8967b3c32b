// The startup notification messages and the activation request of a launch on X11.
#include "platform/x11/X11Activation.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace qorl::x11 {

std::uint32_t startupIdTime(std::string_view startupId) {
    const std::size_t at = startupId.rfind("_TIME");
    if (at == std::string_view::npos) return 0;
    const std::string_view digits = startupId.substr(at + 5);
    std::uint32_t time = 0;
    const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (problem != std::errc{} || end != digits.data() + digits.size()) return 0;
    return time;
}

std::string startupRemoveMessage(std::string_view startupId) {
    std::string message = "remove: ID=\"";
    for (const char c : startupId) {
        if (c == '"' || c == '\\') message += '\\';
        message += c;
    }
    return message + '"';
}

void endLaunchFeedback(X11Connection& connection, xcb_window_t sender, std::string_view startupId) {
    xcb_connection_t* c = connection.get();
    connection.internAtoms({"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"});
    // The message goes in pieces of 20 bytes, the first marked as the beginning, ended by a NUL.
    std::string text = startupRemoveMessage(startupId);
    text += '\0';
    for (std::size_t at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t piece{};
        piece.response_type = XCB_CLIENT_MESSAGE;
        piece.format = 8;
        piece.window = sender;
        piece.type = connection.atom(at == 0 ? "_NET_STARTUP_INFO_BEGIN" : "_NET_STARTUP_INFO");
        const std::size_t length = std::min<std::size_t>(20, text.size() - at);
        std::memcpy(piece.data.data8, text.data() + at, length);
        xcb_send_event(c, 0, connection.root(), XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&piece));
    }
    xcb_flush(c);
}

void activateForLaunch(X11Connection& connection, xcb_window_t window, std::string_view startupId) {
    xcb_connection_t* c = connection.get();
    connection.internAtoms({"_NET_STARTUP_ID", "UTF8_STRING", "_NET_ACTIVE_WINDOW"});
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection.atom("_NET_STARTUP_ID"),
                        connection.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(startupId.size()),
                        startupId.data());

    xcb_client_message_event_t activate{};
    activate.response_type = XCB_CLIENT_MESSAGE;
    activate.format = 32;
    activate.window = window;
    activate.type = connection.atom("_NET_ACTIVE_WINDOW");
    activate.data.data32[0] = 1;  // asked by an application
    activate.data.data32[1] = startupIdTime(startupId);
    xcb_send_event(c, 0, connection.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&activate));

    endLaunchFeedback(connection, window, startupId);
    xcb_flush(c);
}

}  // namespace qorl::x11
