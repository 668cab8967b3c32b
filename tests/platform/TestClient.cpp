// A second X client for the platform tests: makes test windows and looks at them on its own.
#include "TestClient.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorl::testing {

namespace {

// Opens an X connection of its own, makes windows through it and reads back what the server and
// the window manager did with them. Requests are queued and flushed, then waitUntil() repeats a
// condition that asks the server for properties, geometry or map state, so most waits cost round
// trips rather than trusting events. The events selected on the root and on the new windows serve
// only to wake that wait; their contents are thrown away. The connection, root_ and managed_ are
// set in the constructor, and connected() must hold before the other calls are of use.
std::vector<std::uint32_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t p) {
    // The length is in 32-bit units: at most 256 values are read, and a longer list is cut there.
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, p, XCB_ATOM_ANY, 0, 256), nullptr);
    std::vector<std::uint32_t> values;
    // A missing property has format 0, so it gives an empty list just as a failed request does;
    // callers use emptiness to mean "not set yet".
    if (r != nullptr && r->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        // The value length is in bytes: four numbers arrive as 16 bytes, 16 / 4 = 4 values.
        values.assign(data, data + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

}  // namespace

// xcb_connect returns an object even when it fails, so the failure shows only through connected();
// root_ then stays XCB_WINDOW_NONE.
TestClient::TestClient(const std::string& display, bool managed)
    : c_(xcb_connect(display.c_str(), nullptr)), managed_(managed) {
    if (!connected()) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // Property changes on the root (active window, client list) and changes to its children wake
    // waitUntil().
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
}

// Closing the connection also makes the server destroy the windows this client created.
TestClient::~TestClient() { xcb_disconnect(c_); }

bool TestClient::connected() const { return xcb_connection_has_error(c_) == 0; }

// Creates the atom when the server lacks it (the 0 is only_if_exists) and gives XCB_ATOM_NONE if
// the request fails. Nothing is cached, so each call is a round trip; conditions that are asked
// repeatedly mostly look their atoms up beforehand.
xcb_atom_t TestClient::atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// The condition is asked before the clock is read, so one that already holds succeeds even with a
// zero timeout.
bool TestClient::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Woken by any event of this client; the short bound re-checks state that sends no event to it.
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        // Sleeps for the shorter of the time left and 50 ms: with 20000 ms left it is 50, with 30
        // left it is 30. The bound also covers events that the condition's own round trips moved
        // into xcb's queue, where poll() cannot see them.
        poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);
    }
    return true;
}

// Sets every property before mapping, then waits for the window to show. The results of the waits
// are not passed on: the id is returned even after a timeout, so a test that depends on the state
// checks it itself.
xcb_window_t TestClient::createWindow(const WindowOptions& o) {
    const xcb_window_t w = xcb_generate_id(c_);
    // The values must stand in the order of the mask bits: back pixel, override-redirect, event
    // mask.
    const std::uint32_t values[] = {0xffffff, o.overrideRedirect ? 1u : 0u,
                                    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, static_cast<std::int16_t>(o.frame.x),
                      static_cast<std::int16_t>(o.frame.y), static_cast<std::uint16_t>(o.frame.width),
                      static_cast<std::uint16_t>(o.frame.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    auto set32 = [&](const char* name, xcb_atom_t type, const std::vector<std::uint32_t>& data) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), type, 32, static_cast<std::uint32_t>(data.size()),
                            data.data());
    };
    // WM_NORMAL_HINTS: program-specified position and size, and the minimum size when asked.
    std::vector<std::uint32_t> hints(18, 0);
    // Element 0 holds the flags that say which other elements count; 5 and 6 are the minimum size,
    // 7 and 8 the maximum.
    hints[0] = (1u << 2) | (1u << 3);  // PPosition | PSize
    if (o.minWidth > 0 || o.minHeight > 0) {
        hints[0] |= 1u << 4;  // PMinSize
        hints[5] = static_cast<std::uint32_t>(o.minWidth);
        hints[6] = static_cast<std::uint32_t>(o.minHeight);
    }
    // Comes after the minimum size and overwrites it: a 300×200 frame puts 300 in elements 5 and 7
    // and 200 in 6 and 8.
    if (o.fixedSize) {
        hints[0] |= (1u << 4) | (1u << 5);  // PMinSize | PMaxSize
        hints[5] = hints[7] = static_cast<std::uint32_t>(o.frame.width);
        hints[6] = hints[8] = static_cast<std::uint32_t>(o.frame.height);
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints.data());
    // Flag 2 says the decorations field (the third value) is valid, and its 0 asks for none. A
    // window with its own margins asks for this too, whatever `decorated` says.
    if (!o.decorated || o.gtkExtents) set32("_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"), {2, 0, 0, 0, 0});
    if (o.gtkExtents) set32("_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {o.gtkExtents->begin(), o.gtkExtents->end()});
    if (o.strutPartial) {
        // Both forms, as panels set them: some managers read only the older one.
        set32("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom("_NET_WM_WINDOW_TYPE_DOCK")});
        set32("_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, {o.strutPartial->begin(), o.strutPartial->end()});
        // The older form is the first four of the twelve values: left, right, top, bottom.
        set32("_NET_WM_STRUT", XCB_ATOM_CARDINAL, {o.strutPartial->begin(), o.strutPartial->begin() + 4});
    }
    auto setText = [&](xcb_atom_t name, xcb_atom_t type, const std::string& text) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, name, type, 8, static_cast<std::uint32_t>(text.size()),
                            text.data());
    };
    if (!o.instance.empty() || !o.windowClass.empty()) {
        // WM_CLASS is two strings, each ended by a zero byte that counts in the length: "a" and
        // "B" make 4 bytes.
        setText(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, o.instance + '\0' + o.windowClass + '\0');
    }
    if (!o.gtkApplicationId.empty()) setText(atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), o.gtkApplicationId);
    if (!o.title.empty()) setText(atom("_NET_WM_NAME"), atom("UTF8_STRING"), o.title);
    // Replaces the dock type set above when both a strut and a type are given.
    if (!o.windowType.empty()) set32("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {atom(o.windowType.c_str())});
    if (o.transientFor != XCB_WINDOW_NONE) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &o.transientFor);
    }
    if (o.withPid) set32("_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<std::uint32_t>(getpid())});
    // Mapped only now, so that a manager handling the map request finds the properties already in
    // place.
    xcb_map_window(c_, w);
    xcb_flush(c_);

    // Managed: taken by the manager, and framed (the extents are published once it has decided).
    const xcb_atom_t wmState = atom("WM_STATE");
    const xcb_atom_t frameExtents = atom("_NET_FRAME_EXTENTS");
    waitUntil([&] {
        // Docks and pop-ups skip this check and need only be viewable, as does any window when no
        // manager runs.
        if (managed_ && !o.strutPartial && !o.overrideRedirect &&
            (property(c_, w, wmState).empty() || property(c_, w, frameExtents).empty())) {
            return false;
        }
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    });
    if (o.maximized) {
        // As a user would: ask the manager once the window is shown.
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = atom("_NET_WM_STATE");
        m.data.data32[0] = 1;  // add
        m.data.data32[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        m.data.data32[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        m.data.data32[3] = 2;
        // Sent to the root with the substructure masks, which is how a manager, the client that
        // selected redirection there, receives requests.
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
        // Some managers set the state before they resize: wait for both.
        const double rootWidth = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->width_in_pixels;
        waitUntil([&] {
            return hasState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && hasState(w, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
                   outerFrame(w).width == rootWidth;
        });
    }
    return w;
}

// Without a manager the focus is set directly and true is returned without asking the server; with
// one, the result is whether _NET_ACTIVE_WINDOW named the window in time.
bool TestClient::activate(xcb_window_t w) {
    if (!managed_) {
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        xcb_flush(c_);
        return true;
    }
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = active;
    m.data.data32[0] = 2;  // from a pager: honoured without focus-stealing rules
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
    return waitUntil([&] {
        auto v = property(c_, root_, active);
        return !v.empty() && v[0] == w;
    });
}

// Does not wait: a test that needs the manager to have noticed must wait for that itself.
void TestClient::destroy(xcb_window_t w) {
    xcb_destroy_window(c_, w);
    xcb_flush(c_);
}

bool TestClient::withdraw(xcb_window_t w) {
    xcb_unmap_window(c_, w);
    // ICCCM: a synthetic UnmapNotify to the root, for a window that may not have been mapped to the manager.
    xcb_unmap_notify_event_t e{};
    e.response_type = XCB_UNMAP_NOTIFY;
    e.event = root_;
    e.window = w;
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
    const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
    return waitUntil([&] {
        const auto listed = property(c_, root_, clientList);
        // A missing client list counts as the window being gone.
        return std::find(listed.begin(), listed.end(), w) == listed.end();
    });
}

// Needs a manager that publishes _NET_CLIENT_LIST; without the list this waits out the default
// timeout and returns false.
bool TestClient::show(xcb_window_t w) {
    xcb_map_window(c_, w);
    xcb_flush(c_);
    const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
    return waitUntil([&] {
        const auto listed = property(c_, root_, clientList);
        return std::find(listed.begin(), listed.end(), w) != listed.end();
    });
}

// Positions go through a signed integer first, because converting a negative double straight to
// unsigned is undefined; -10 is sent as its 32-bit pattern.
bool TestClient::moveResize(xcb_window_t w, const Frame& f) {
    // A program's own request: ConfigureWindow, which the manager redirects and carries out.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(f.x)),
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(f.y)),
                                    static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height)};
    xcb_configure_window(c_, w,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c_);
    // Where the decorations go depends on the manager's gravity; the size is the program's own.
    return waitUntil(
        [&] {
            const Frame now = clientFrame(w);
            // Compared exactly, so sizes must be whole numbers: 300.5 is sent as 300 and would
            // never match.
            return now.width == f.width && now.height == f.height;
        },
        std::chrono::seconds(5));
}

void TestClient::setGtkExtents(xcb_window_t w, const std::array<std::uint32_t, 4>& extents) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        extents.data());
    xcb_flush(c_);
}

// Climbs from parent to parent until the next one is the root, since a manager may nest the window
// several levels deep. Gives a default Frame when the window disappears on the way.
Frame TestClient::outerFrame(xcb_window_t w) {
    xcb_window_t top = w;
    for (;;) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, top), nullptr);
        if (t == nullptr) return {};
        const xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root_) break;
        top = parent;
    }
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, top), nullptr);
    if (g == nullptr) return {};
    // X reports the size without the border, which lies on both sides: 300 wide with a border of 2
    // gives 304.
    const Frame f{static_cast<double>(g->x), static_cast<double>(g->y), g->width + 2.0 * g->border_width,
                  g->height + 2.0 * g->border_width};
    std::free(g);
    return f;
}

Frame TestClient::clientFrame(xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
    // Geometry is relative to the parent, which may be the manager's frame, so the window's own
    // corner (0, 0) is translated to root coordinates.
    xcb_translate_coordinates_reply_t* p =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
    Frame f;
    if (g != nullptr && p != nullptr) {
        f = {static_cast<double>(p->dst_x), static_cast<double>(p->dst_y), static_cast<double>(g->width),
             static_cast<double>(g->height)};
    }
    std::free(g);
    std::free(p);
    return f;
}

std::optional<Frame> TestClient::workArea() {
    const auto v = property(c_, root_, atom("_NET_WORKAREA"));
    // Also the case when the property is not set at all.
    if (v.size() < 4) return std::nullopt;
    return Frame{static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
                 static_cast<double>(v[3])};
}

bool TestClient::hasState(xcb_window_t w, const char* stateName) {
    const xcb_atom_t wanted = atom(stateName);
    for (std::uint32_t s : property(c_, w, atom("_NET_WM_STATE"))) {
        if (s == wanted) return true;
    }
    return false;
}

}  // namespace qorl::testing
