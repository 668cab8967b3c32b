// An XTest keyboard and a focused window for the key-tap tests.
#include "tests/platform/KeyTapTestSupport.hpp"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace qorl::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left becomes 1 and poll() sleeps instead of spinning on a zero timeout. A
// deadline already past gives 0, because poll() takes a negative timeout as "wait forever".
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// XCB hands out replies and events as malloc'ed memory that the caller must free. The wrapper does
// that at the end of the scope, and a null pointer simply makes an empty owner that tests false.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* pointer) {
    return {pointer, &std::free};
}

}  // namespace

void roundTrip(xcb_connection_t* connection) {
    // The content of the reply does not matter and is freed at once. The server handles a
    // connection's requests in order, so waiting for this answer means that all requests sent
    // earlier have been handled.
    owned(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

Desk::Desk(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    // xcb_connect() returns an object even when it fails, so the destructor can disconnect it
    // either way. After a failure root_ stays 0 and symbols_ stays null, which is why the
    // destructor tests symbols_.
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
}

Desk::~Desk() {
    if (symbols_) xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
}

bool Desk::openFocusedWindow() {
    window_ = xcb_generate_id(connection_);
    const std::uint32_t events =
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);

    const auto deadline = Clock::now() + kStartTimeout;
    bool mapped = false;
    bool focused = false;
    while (!focused && Clock::now() < deadline) {
        // Events are taken from XCB's queue first, and poll() waits on the socket only when the
        // queue is empty. Polling first could sleep although an event had already been read from
        // the socket.
        auto event = owned(xcb_poll_for_event(connection_));
        if (!event) {
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&p, 1, millisecondsUntil(deadline));
            continue;
        }
        // The top bit marks an event that another client sent with SendEvent; masking it off
        // leaves the plain event type.
        const std::uint8_t type = event->response_type & 0x7F;
        if (type == XCB_MAP_NOTIFY && !mapped) {
            mapped = true;
            // The server refuses the focus to a window that is not viewable yet, so the request
            // has to wait for the map notification.
            xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        } else if (type == XCB_FOCUS_IN) {
            focused = true;
        }
    }
    return focused;
}

xcb_keycode_t Desk::keycode(xcb_keysym_t keysym) {
    // The list of keycodes ends with XCB_NO_SYMBOL and its first entry is used. A keysym that no
    // key carries has no list and gives XCB_NO_SYMBOL.
    auto codes = owned(xcb_key_symbols_get_keycode(symbols_, keysym));
    return codes ? codes.get()[0] : XCB_NO_SYMBOL;
}

void Desk::refreshKeymap() {
    xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(connection_);
}

void Desk::chordOfKeycodes(const std::vector<xcb_keycode_t>& keycodes) {
    for (xcb_keycode_t k : keycodes) xcb_test_fake_input(connection_, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Ctrl and C go down as Ctrl, C and come up as C, Ctrl, so a modifier is held for as long as
    // the key it modifies.
    for (auto k = keycodes.rbegin(); k != keycodes.rend(); ++k) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(connection_);
}

void Desk::chord(const std::vector<xcb_keysym_t>& keysyms) {
    std::vector<xcb_keycode_t> keycodes;
    for (xcb_keysym_t s : keysyms) keycodes.push_back(keycode(s));
    chordOfKeycodes(keycodes);
}

std::optional<std::vector<Desk::KeyPress>> Desk::windowKeysBeforeSentinel() {
    const xcb_keycode_t sentinel = keycode(0xFFC9);  // F12
    // Events arrive in the order of the key presses, so whatever the window got from earlier
    // chords stands in the queue before this key.
    chordOfKeycodes({sentinel});
    std::vector<KeyPress> presses;
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
        auto event = owned(xcb_poll_for_event(connection_));
        if (!event) {
            if (xcb_connection_has_error(connection_)) return std::nullopt;
            pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&p, 1, millisecondsUntil(deadline));
            continue;
        }
        // Releases, focus changes and other events are dropped here; only presses count.
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS) continue;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        if (press->detail == sentinel) return presses;
        presses.push_back({press->detail, press->state});
    }
    return std::nullopt;
}

}  // namespace qorl::testing
