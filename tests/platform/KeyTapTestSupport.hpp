// Test fixtures for the key tap: a poll() run loop, and a keyboard and window to type into.
#pragma once

#include "platform/RunLoop.hpp"
#include "tests/platform/XServer.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

namespace qorl::testing {

// poll() over descriptors and timers, run by the test until a condition holds.
class PollRunLoop final : public RunLoop {
public:
    std::unique_ptr<RunLoopRegistration> watchReadable(int fd, std::function<void()> onReadable) override;
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds interval,
                                                     std::function<void()> onFire) override;

    // Runs until done() is true (checked after every wake-up) or the timeout passes.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kStartTimeout);
    // How often poll() has returned: a busy loop shows here.
    int wakeUps() const noexcept { return wakeUps_; }

private:
    struct Source;
    void runOnce(std::chrono::steady_clock::time_point deadline);
    std::vector<std::weak_ptr<Source>> sources_;
    int wakeUps_ = 0;
};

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
