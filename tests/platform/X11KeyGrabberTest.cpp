// The shortcut listener on a real X server: key grabs, locks, layouts, suspension and grabs held by others.
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/x11/X11KeyGrabber.hpp"
#include "tests/platform/KeyTapTestSupport.hpp"

// xcb's XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using testing::Desk;

// Each binding gets a custom action whose first number is its place in the list, so bindings with
// equal keys can still be told apart: two "ctrl+cmd+u" entries become custom(0, 0, 1, 1) and
// custom(1, 0, 1, 1).
std::vector<ShortcutBinding> bindingsOf(const std::vector<std::string>& keys) {
    std::vector<ShortcutBinding> list;
    for (std::size_t i = 0; i < keys.size(); ++i) list.push_back({keys[i], Action::custom(double(i), 0, 1, 1)});
    return list;
}

// True only for exit status 0. A program that is not installed also gives false, since the shell
// then exits with 127.
bool runCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// One server, a desk to type on, and a listener whose grabber works on a connection the test reads, so
// that the test knows exactly when the listener has seen everything the server sent it.
class X11KeyGrabberTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once, so later members may still be null or empty when
    // TearDown runs.
    void SetUp() override {
        server = testing::XServer::startXvfb(640, 480);
        ASSERT_TRUE(server) << "Xvfb did not start";
        desk = std::make_unique<Desk>(server->display());
        ASSERT_FALSE(xcb_connection_has_error(desk->connection()));
        ASSERT_TRUE(desk->openFocusedWindow());
        // A connection of its own, apart from the desk's: the desk plays the user and the focused
        // window, while events for the grabber wait here until deliverToListener hands them over.
        listener = xcb_connect(server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(listener));
        manager = std::make_unique<HotKeyManager>(
            [this](const ShortcutBinding& b) { fired.push_back(b); },
            [this](KeyTapClient& client) -> KeyTapMade {
                // The raw pointer is taken before ownership moves into the returned KeyTap,
                // because the unique_ptr is empty afterwards. If creation fails, it stores null.
                auto created = X11KeyGrabber::create(listener, desk->root(), client);
                grabber = created.get();
                if (!created) return unexpected(std::string("no grabber on the listener's connection"));
                return std::unique_ptr<KeyTap>(std::move(created));
            },
            loop, [this](std::string_view line) { log.emplace_back(line); });
    }

    void TearDown() override {
        // The manager owns the grabber, which works on the listener's connection, so it has to go
        // before xcb_disconnect frees that connection. The check for null covers a SetUp that
        // stopped before connecting.
        manager.reset();
        if (listener) xcb_disconnect(listener);
    }

    // Everything the server sent the listener, handed to the grabber.
    void deliverToListener() {
        // The server answers a connection's requests in order with its events, so once the round
        // trip is back, every event sent earlier is already in the local queue and the poll below
        // finds it without blocking.
        testing::roundTrip(listener);
        while (xcb_generic_event_t* event = xcb_poll_for_event(listener)) {
            grabber->handleEvent(*event);
            std::free(event);
        }
    }

    // Waits until the keys pressed so far have reached the window or the listener, and returns what the
    // window got.
    std::vector<Desk::KeyPress> settle() {
        // The order matters. The sentinel is typed last, so when the window has it, the server has
        // dealt with all earlier presses; only then does a round trip on the listener's connection
        // catch every grabbed one. Delivering first could miss a press still on its way.
        auto windowKeys = desk->windowKeysBeforeSentinel();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one. After a failure the caller gets an empty list.
        EXPECT_TRUE(windowKeys) << "the window never got the sentinel key";
        deliverToListener();
        return windowKeys.value_or(std::vector<Desk::KeyPress>{});
    }

    // Compares key codes, looked up in the desk's current keymap, and ignores the modifier state:
    // a press counts whatever modifiers or locks were on.
    bool windowGot(const std::vector<Desk::KeyPress>& keys, xcb_keysym_t keysym) {
        const xcb_keycode_t code = desk->keycode(keysym);
        return std::any_of(keys.begin(), keys.end(), [&](const Desk::KeyPress& k) { return k.keycode == code; });
    }

    // A lock key flips its state with each press, so a second call for the same key turns the lock
    // off again.
    void toggleLock(xcb_keysym_t lock) { desk->chord({lock}); }

    // Members are destroyed in reverse order, so the server, declared first, goes last, after the
    // desk that is connected to it. The loop likewise outlives the manager that was given it.
    std::optional<testing::XServer> server;
    std::unique_ptr<Desk> desk;
    xcb_connection_t* listener = nullptr;
    PollRunLoop loop;
    // Borrowed: the manager owns the object. Null until the manager has asked for a tap, and not
    // to be used once the manager is gone.
    X11KeyGrabber* grabber = nullptr;
    std::vector<ShortcutBinding> fired;
    std::vector<std::string> log;
    std::unique_ptr<HotKeyManager> manager;
};

struct PressCase {
    const char* name;
    std::vector<std::string> shortcuts;
    // Only Caps Lock or Num Lock: the test takes anything that is not Caps Lock to be on Mod2.
    std::vector<xcb_keysym_t> locksOn;
    std::vector<xcb_keysym_t> chord;  // the last key is the one a grab would take
    // With nullopt no shortcut may fire and the window has to receive the key instead.
    std::optional<std::size_t> fires;  // which shortcut fires, by its place
};

class KeyPresses : public X11KeyGrabberTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(KeyPresses, FireTheirShortcutOnceAndReachTheWindowOtherwise) {
    const PressCase& c = GetParam();
    const auto list = bindingsOf(c.shortcuts);
    manager->registerAll(list);
    // settle() calls through this pointer for whatever event arrives, so it has to be set even in
    // the case with no shortcuts.
    ASSERT_TRUE(grabber);
    std::uint16_t lockBits = 0;
    for (xcb_keysym_t lock : c.locksOn) {
        toggleLock(lock);
        // Collects the state bits the locks should set. With both locks on, this is Lock (2) |
        // Mod2 (16) = 18.
        lockBits |= lock == XKB_KEY_Caps_Lock ? XCB_MOD_MASK_LOCK : XCB_MOD_MASK_2;
    }
    // A plain "a" is no shortcut in these cases, so it reaches the window, and its state shows
    // whether the locks really were on. Without this probe a lock that failed to engage would let
    // the lock cases pass for nothing.
    if (lockBits != 0) desk->chord({XKB_KEY_a});

    desk->chord(c.chord);
    const auto windowKeys = settle();

    if (lockBits != 0) {
        const xcb_keycode_t a = desk->keycode(XKB_KEY_a);
        auto press = std::find_if(windowKeys.begin(), windowKeys.end(), [&](auto& k) { return k.keycode == a; });
        ASSERT_NE(press, windowKeys.end());
        ASSERT_EQ(press->state & lockBits, lockBits) << "the lock keys are not on";
    }

    // Only the last key decides: the modifiers go down before the grabbed combination is complete,
    // so they say nothing about whether the grab took the press.
    const bool windowGotKey = windowGot(windowKeys, c.chord.back());
    if (c.fires) {
        // Exactly one: a press that matched under several lock combinations must not fire twice.
        ASSERT_EQ(fired.size(), 1u);
        EXPECT_EQ(fired[0], list[*c.fires]);
        EXPECT_FALSE(windowGotKey);
    } else {
        EXPECT_TRUE(fired.empty());
        EXPECT_TRUE(windowGotKey);
    }
    EXPECT_TRUE(log.empty());
}

// The place in the last field matters where several shortcuts are given. Shift+1 types "!" on the
// US layout, so of {"shift+1", "shift+!"} the second fires, place 1, and "shift+1" alone never
// does. A keypad 1 types the digit only while Num Lock is on, so the same chord is expected to
// fire "ctrl+1" in one case and to pass to the window in another.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPresses,
    ::testing::Values(
        PressCase{"ArrowWithControlAndSuper", {"ctrl+cmd+up"}, {}, {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up}, 0},
        PressCase{"ExtraShiftPassesOn",
                  {"ctrl+cmd+up"},
                  {},
                  {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Shift_L, XKB_KEY_Up},
                  std::nullopt},
        PressCase{"CapsLockOn", {"ctrl+cmd+up"}, {XKB_KEY_Caps_Lock}, {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up}, 0},
        PressCase{"NumLockOn", {"ctrl+cmd+up"}, {XKB_KEY_Num_Lock}, {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up}, 0},
        PressCase{"CapsLockAndNumLockOnWithCharacter",
                  {"ctrl+cmd+u"},
                  {XKB_KEY_Caps_Lock, XKB_KEY_Num_Lock},
                  {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_u},
                  0},
        PressCase{"KeypadDigitWithNumLockTypesTheDigit", {"ctrl+1"}, {XKB_KEY_Num_Lock}, {XKB_KEY_Control_L, XKB_KEY_KP_1}, 0},
        PressCase{"KeypadKeyWithoutNumLockIsNoDigit", {"ctrl+1"}, {}, {XKB_KEY_Control_L, XKB_KEY_KP_1}, std::nullopt},
        PressCase{"DigitRowStillFiresWithNumLockOn", {"ctrl+1"}, {XKB_KEY_Num_Lock}, {XKB_KEY_Control_L, XKB_KEY_1}, 0},
        PressCase{"AltIsOption", {"ctrl+alt+t"}, {}, {XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_t}, 0},
        PressCase{"ShiftOneTypesExclamationMark", {"shift+1", "shift+!"}, {}, {XKB_KEY_Shift_L, XKB_KEY_1}, 1},
        PressCase{"ShiftOneAloneNeverFires", {"shift+1"}, {}, {XKB_KEY_Shift_L, XKB_KEY_1}, std::nullopt},
        PressCase{"EqualKeysFireOnlyTheFirst",
                  {"ctrl+cmd+u", "ctrl+cmd+u"},
                  {},
                  {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_u},
                  0},
        PressCase{"EmptyListLeavesKeysAlone", {}, {}, {XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up}, std::nullopt}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST_F(X11KeyGrabberTest, SuspendedLetsEveryKeyThroughAndResumingGrabsAgain) {
    manager->registerAll(bindingsOf({"ctrl+cmd+up", "ctrl+cmd+u"}));
    const std::vector<xcb_keysym_t> up{XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up};
    const std::vector<xcb_keysym_t> u{XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_u};

    // Suspending has to release the grabs on the server, not just ignore the presses: a key still
    // grabbed would be missing from the window's list.
    manager->setSuspended(true);
    desk->chord(up);
    desk->chord(u);
    auto windowKeys = settle();
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(windowGot(windowKeys, XKB_KEY_Up));
    EXPECT_TRUE(windowGot(windowKeys, XKB_KEY_u));

    // No second registerAll: resuming has to take the grabs again from the list the manager
    // already has.
    manager->setSuspended(false);
    desk->chord(up);
    windowKeys = settle();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].keys, "ctrl+cmd+up");
    EXPECT_FALSE(windowGot(windowKeys, XKB_KEY_Up));
}

TEST_F(X11KeyGrabberTest, ShortcutHeldByAnotherProgramIsReportedAndLeftOutWhileOthersWork) {
    // Another client holds control+super+u, without any lock key.
    Desk other(server->display());
    const xcb_keycode_t u = desk->keycode(XKB_KEY_u);
    // The checked form waits for the server's verdict, so the other client's grab is certain to be
    // in place before the manager tries the same keys. A null error means the grab was granted.
    auto* error = xcb_request_check(other.connection(),
                                    xcb_grab_key_checked(other.connection(), 0, other.root(),
                                                         XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4, u,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    manager->registerAll(bindingsOf({"ctrl+cmd+u", "ctrl+cmd+up"}));

    // Comparing the whole log also shows that the free shortcut, "ctrl+cmd+up", brought no line of
    // its own.
    EXPECT_EQ(log, std::vector<std::string>{
                       "qorl: could not take the shortcut 'ctrl+cmd+u': another program already uses it\n"});
    desk->chord({XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up});
    // With Caps Lock on, the other program's grab does not apply; ours was given up, so the window gets it.
    toggleLock(XKB_KEY_Caps_Lock);
    // The other grab names exactly Control and Mod4. With Caps Lock on the state also carries the
    // Lock bit, so that grab does not match, and a leftover grab of ours for the Caps Lock
    // combination would show here by swallowing the key.
    desk->chord({XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_u});
    const auto windowKeys = settle();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].keys, "ctrl+cmd+up");
    EXPECT_TRUE(windowGot(windowKeys, XKB_KEY_u));
}

TEST_F(X11KeyGrabberTest, AShortcutLetGoByAnotherProgramIsTakenOnTheNextTry) {
    auto other = std::make_unique<Desk>(server->display());  // holds control+super+u
    const xcb_keycode_t u = desk->keycode(XKB_KEY_u);
    // The check returns null when the grab succeeds, which free accepts; otherwise it returns an
    // error that the caller has to free.
    std::free(xcb_request_check(other->connection(),
                                xcb_grab_key_checked(other->connection(), 0, other->root(),
                                                     XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4, u, XCB_GRAB_MODE_ASYNC,
                                                     XCB_GRAB_MODE_ASYNC)));
    manager->registerAll(bindingsOf({"ctrl+cmd+u"}));
    ASSERT_EQ(log.size(), 1u);
    grabber->retryUnavailable();
    EXPECT_EQ(log.size(), 1u) << "still held: nothing more is said";

    // The other program lets the keys go.
    xcb_ungrab_key(other->connection(), u, other->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_4);
    // X keeps requests in order only within one connection. The round trip makes sure the server
    // has carried out the release before the grabber asks for the same keys on its own connection.
    testing::roundTrip(other->connection());
    grabber->retryUnavailable();
    EXPECT_EQ(log.back(), "qorl: took the shortcut 'ctrl+cmd+u' now that no other program uses it\n");
    desk->chord({XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_u});
    settle();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].keys, "ctrl+cmd+u");
}

// Moves Num Lock from the usual Mod2 to Mod3: the lock bit comes from the modifier mapping.
TEST_F(X11KeyGrabberTest, NumLockOnAnotherModifierBitStillMatches) {
    manager->registerAll(bindingsOf({"ctrl+cmd+up"}));

    xcb_connection_t* c = desk->connection();
    auto* mapping = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    ASSERT_TRUE(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    // Copied because the key codes live inside the reply, which is freed next. There are eight
    // modifiers with perModifier slots each: with 4 slots that makes 32 entries, in which 0 marks
    // an empty slot.
    std::vector<xcb_keycode_t> keys(xcb_get_modifier_mapping_keycodes(mapping),
                                    xcb_get_modifier_mapping_keycodes(mapping) + 8 * perModifier);
    std::free(mapping);
    const xcb_keycode_t numLock = desk->keycode(XKB_KEY_Num_Lock);
    std::replace(keys.begin(), keys.end(), numLock, xcb_keycode_t{0});
    keys[5 * perModifier] = numLock;  // Mod3's first slot (after Shift, Lock, Control, Mod1, Mod2), empty here
    // The reply has to be read, since the server can refuse the new mapping with a status, for
    // instance while an affected key is held down.
    auto* status = xcb_set_modifier_mapping_reply(
        c, xcb_set_modifier_mapping(c, static_cast<std::uint8_t>(perModifier), keys.data()), nullptr);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->status, XCB_MAPPING_STATUS_SUCCESS);
    std::free(status);
    // Lets the grabber see the mapping change before any key is pressed. The shortcut was
    // registered under the old mapping, so the match now depends on its reaction to this event.
    deliverToListener();

    toggleLock(XKB_KEY_Num_Lock);
    desk->chord({XKB_KEY_Control_L, XKB_KEY_Super_L, XKB_KEY_Up});
    desk->chord({XKB_KEY_a});
    const auto windowKeys = settle();
    ASSERT_FALSE(windowKeys.empty());
    // The "a" was typed last, so the last press carries the lock state. Without this check the
    // test could pass with Num Lock off.
    ASSERT_TRUE(windowKeys.back().state & XCB_MOD_MASK_3) << "Num Lock did not lock Mod3";
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(windowGot(windowKeys, XKB_KEY_Up));
}

// Grabs are by key code: after a layout change the shortcut's character sits on another key.
TEST_F(X11KeyGrabberTest, GrabsFollowALayoutChange) {
    manager->registerAll(bindingsOf({"ctrl+cmd+z"}));
    const xcb_keycode_t usZ = desk->keycode(XKB_KEY_z);
    const xcb_keycode_t usY = desk->keycode(XKB_KEY_y);

    ASSERT_TRUE(runCommand("setxkbmap -display " + server->display() + " de"));
    // The grabber has to hear of the new keymap before the chords below, or its grab would still
    // sit on the old key.
    deliverToListener();
    // The desk looks key codes up in a keymap of its own, so it has to be read again before
    // keycode() answers for the German layout, where y and z have changed places.
    desk->refreshKeymap();
    ASSERT_EQ(desk->keycode(XKB_KEY_z), usY);

    const xcb_keycode_t control = desk->keycode(XKB_KEY_Control_L);
    const xcb_keycode_t super = desk->keycode(XKB_KEY_Super_L);
    desk->chordOfKeycodes({control, super, usZ});  // y on the new layout
    auto windowKeys = settle();
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(std::any_of(windowKeys.begin(), windowKeys.end(), [&](auto& k) { return k.keycode == usZ; }));

    desk->chordOfKeycodes({control, super, usY});  // z on the new layout
    windowKeys = settle();
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(std::any_of(windowKeys.begin(), windowKeys.end(), [&](auto& k) { return k.keycode == usY; }));
}

// The second layout of a two-layout keymap is a group: switching to it moves the characters as well.
TEST_F(X11KeyGrabberTest, GrabsFollowAGroupChange) {
    const xcb_keycode_t usZ = desk->keycode(XKB_KEY_z);
    const xcb_keycode_t usY = desk->keycode(XKB_KEY_y);
    // US stays the first group, so the key codes looked up before this command still name the same
    // characters until the group is switched.
    ASSERT_TRUE(runCommand("setxkbmap -display " + server->display() + " -layout us,de"));
    manager->registerAll(bindingsOf({"ctrl+cmd+z"}));
    const xcb_keycode_t control = desk->keycode(XKB_KEY_Control_L);
    const xcb_keycode_t super = desk->keycode(XKB_KEY_Super_L);

    desk->chordOfKeycodes({control, super, usZ});
    settle();
    ASSERT_EQ(fired.size(), 1u) << "the first group is the US layout";

    xcb_connection_t* c = desk->connection();
    // The server accepts other XKB requests on a connection only after this request has been made
    // on it.
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    // The two 1s say "lock a group" and "group index 1", counted from 0, so the second layout, de,
    // becomes active. The zeros leave modifiers and latches alone. The check waits until the
    // server has done it.
    std::free(xcb_request_check(c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, 1, 0, 0, 0)));
    deliverToListener();

    desk->chordOfKeycodes({control, super, usZ});  // y in the second group
    auto windowKeys = settle();
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_TRUE(std::any_of(windowKeys.begin(), windowKeys.end(), [&](auto& k) { return k.keycode == usZ; }));

    desk->chordOfKeycodes({control, super, usY});  // z in the second group
    windowKeys = settle();
    // The count runs over the whole test: one firing in the first group and one in the second.
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_FALSE(std::any_of(windowKeys.begin(), windowKeys.end(), [&](auto& k) { return k.keycode == usY; }));
}

}  // namespace
}  // namespace qorl
