// Test fixture for the key tap: a keyboard and a focused window to type into, through XTest.
#pragma once

#include "tests/platform/XServer.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace qorl::testing {

// A test client: presses keys through XTest and owns a focused window that reports the keys it gets.
class Desk {
public:
    explicit Desk(const std::string& display);
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    xcb_connection_t* connection() const noexcept { return connection_; }
    xcb_window_t root() const noexcept { return root_; }

    // Maps a window and gives it the input focus; false when that did not happen in time.
    bool openFocusedWindow();

    xcb_keycode_t keycode(xcb_keysym_t keysym);
    // Presses the keys in order and releases them in reverse.
    void chord(const std::vector<xcb_keysym_t>& keysyms);
    void chordOfKeycodes(const std::vector<xcb_keycode_t>& keycodes);
    // Reads the keyboard mapping again (after the test changed it).
    void refreshKeymap();

    struct KeyPress {
        xcb_keycode_t keycode;
        std::uint16_t state;
    };
    // Presses a key no test binds and returns the key presses the window got before it, in order; nothing
    // when the window did not see it in time. Every key pressed before has then reached its receiver.
    std::optional<std::vector<KeyPress>> windowKeysBeforeSentinel();

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

// One round trip on `connection`: every event the server sent it before is then in its queue.
void roundTrip(xcb_connection_t* connection);

}  // namespace qorl::testing
