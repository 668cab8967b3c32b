// The key tap on an X connection: grabs on the root window exactly the key presses that shortcuts claim.
#pragma once

#include "platform/KeyTap.hpp"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace qorl {

// Works on a connection it does not own and reads no events itself: whoever reads the connection hands
// every event to handleEvent, so one connection can serve several parts of the program.
class X11KeyGrabber final : public KeyTap {
public:
    // Grabs what the client claims at once. Nothing when the server's keyboard extension is unusable.
    static std::unique_ptr<X11KeyGrabber> create(xcb_connection_t* connection, xcb_window_t root,
                                                 KeyTapClient& client);
    ~X11KeyGrabber() override;
    X11KeyGrabber(const X11KeyGrabber&) = delete;
    X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

    // Takes key presses on the root window, and keyboard mapping, layout and group changes (grabs are by
    // key code, so each of those is followed by a fresh set of grabs); ignores every other event.
    void handleEvent(const xcb_generic_event_t& event);

    void enable() override;
    void claimsChanged() override;
    void retryUnavailable() override;

private:
    struct Grab {
        xcb_keycode_t key;
        std::uint16_t modifiers;
    };
    // Every grab one shortcut needs.
    struct Claim {
        std::string shortcut;
        std::vector<Grab> grabs;
    };
    // What a key types and which program key code it is, in the current layout: its character without
    // and with Shift, with Num Lock off and on (the keypad's digits need it).
    struct KeyMeaning {
        std::array<std::array<std::string, 2>, 2> characters;  // [numLock][shift]
        std::uint32_t keyCode = KeyEvent::noKeyCode;
    };
    struct XkbDeleter {
        void operator()(xkb_context* context) const;
        void operator()(xkb_keymap* keymap) const;
        void operator()(xkb_state* state) const;
    };

    X11KeyGrabber(xcb_connection_t* connection, xcb_window_t root, KeyTapClient& client);

    bool selectKeyboardEvents();
    bool loadKeyboard();
    void readModifierMapping();
    void describeKeys();
    void regrab();
    void releaseGrabs();
    // Grabs each claim whole or not at all. The claims another program keeps from us become refused_;
    // one refused at the last attempt and taken now is reported available.
    void grabWhole(std::vector<Claim> claims);
    void onKeyboardEvent(const xcb_generic_event_t& event);

    std::uint64_t flagsOf(std::uint16_t state) const noexcept;
    KeyEvent eventFor(xcb_keycode_t key, std::uint64_t flags, bool numLock) const noexcept;
    std::vector<std::uint16_t> lockCombinations() const;

    xcb_connection_t* connection_;
    xcb_window_t root_;
    KeyTapClient& client_;
    std::uint8_t xkbFirstEvent_ = 0;
    std::int32_t deviceId_ = -1;

    std::unique_ptr<xkb_context, XkbDeleter> context_;
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap_;
    std::unique_ptr<xkb_state, XkbDeleter> state_;
    std::uint32_t layout_ = 0;

    // Core modifier bits of the keys that are not fixed by the protocol, read from the modifier mapping.
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::uint16_t superMask_ = XCB_MOD_MASK_4;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t scrollLockMask_ = 0;

    std::array<KeyMeaning, 256> keys_;
    std::vector<Grab> grabs_;
    std::vector<Claim> refused_;  // held by another program at the last attempt
};

}  // namespace qorl
