// Claims the selection _QORL_INSTANCE under a server grab, so that two programs starting at once
// cannot both believe they own it.
#include "platform/x11/X11InstanceLock.hpp"

#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>

namespace qorl {
namespace {

// Both acquire() and isHeld() look the claim up by this name, so programs exclude each other only
// while they use the same spelling.
constexpr char selectionName[] = "_QORL_INSTANCE";

// Creates the atom if the server does not have it yet (the 0 is only_if_exists). Returns
// XCB_ATOM_NONE when no reply comes.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// XCB_WINDOW_NONE means either that nobody owns the selection or that the query failed; acquire()
// therefore asks again after claiming.
xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return owner;
}

}  // namespace

Expected<std::unique_ptr<X11InstanceLock>, X11InstanceLock::Error> X11InstanceLock::acquire(
    const std::string& displayName) {
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    const std::string shownName = name ? name : "";
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return unexpected(Error{Failure::noDisplay, shownName});
    }
    // From here the lock owns the connection, so every early return closes it and takes the window
    // and any claim along.
    std::unique_ptr<X11InstanceLock> lock(new X11InstanceLock(connection));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t selection = internAtom(connection, selectionName);
    if (!screen || selection == XCB_ATOM_NONE) {
        return unexpected(Error{Failure::noDisplay, shownName});
    }
    // A selection is owned by a window, so an input-only one is created for that purpose and never
    // mapped.
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    // Test and set as one step: nobody else's request runs between the look and the claim.
    xcb_grab_server(connection);
    const bool free = selectionOwner(connection, selection) == XCB_WINDOW_NONE;
    if (free) {
        xcb_set_selection_owner(connection, owner, selection, XCB_CURRENT_TIME);
    }
    // This request is only buffered. If the selection was free, the query below flushes it;
    // otherwise destroying the lock closes the connection, which also ends the grab.
    xcb_ungrab_server(connection);
    const bool ours = free && selectionOwner(connection, selection) == owner;
    if (!ours) {
        return unexpected(Error{xcb_connection_has_error(connection) ? Failure::noDisplay : Failure::heldByAnother,
                                shownName});
    }
    return lock;
}

// Asks over a short-lived connection of its own, so a claim held by this same process counts too.
bool X11InstanceLock::isHeld() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool held = !xcb_connection_has_error(connection) &&
                      selectionOwner(connection, internAtom(connection, selectionName)) != XCB_WINDOW_NONE;
    xcb_disconnect(connection);
    return held;
}

X11InstanceLock::~X11InstanceLock() { xcb_disconnect(connection_); }

}  // namespace qorl
