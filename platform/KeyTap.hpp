// The system-wide key tap the shortcut listener stands on: chosen key presses, before applications get them.
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {

enum class KeyTapEventType : std::uint8_t {
    keyDown,
    keyUp,
    // The system switched the tap off (it answered too slowly, or on user input); KeyTap::enable turns it back on.
    tapDisabled,
};

struct KeyEvent {
    // A key that has no code in the program's key-code vocabulary (KeyCode).
    static constexpr std::uint32_t noKeyCode = 0xFFFFFFFF;

    std::uint64_t flags = 0;  // EventModifierFlags
    std::uint32_t keyCode = noKeyCode;
    // What the key types with Shift applied when Shift is held and the other modifiers ignored: one
    // character, lower case, in canonical composed form (NFC); empty when it types none. Valid during the call.
    std::string_view character;
};

enum class KeyDisposition : std::uint8_t { pass, swallow };

// A shortcut by its parsed keys, for a tap that hands whole shortcuts to the desktop to bind.
struct ClaimedShortcut {
    ParsedHotKey hotKey;
    std::string_view keys;  // the shortcut's text, valid until the client's shortcuts change
};

// The key press of a whole shortcut, for a tap to which the desktop reports shortcuts rather than keys;
// its character is valid while `hotKey` is.
inline KeyEvent keyEventOf(const ParsedHotKey& hotKey) {
    KeyEvent press;
    press.flags = eventFlagsOf(hotKey.modifiers);
    if (const auto* code = hotKey.target.asKeyCode()) {
        press.keyCode = code->code;
    } else {
        press.character = hotKey.target.asCharacter()->text;
    }
    return press;
}

// Implemented by the listener; the tap calls it on the run loop's thread.
class KeyTapClient {
public:
    // The text of the shortcut that would take a key press like this one, or nothing. A tap that must
    // choose its key presses in advance asks this for every key and modifier combination it could see.
    virtual std::optional<std::string_view> claimedBy(const KeyEvent& event) const = 0;

    // Every shortcut taken now, in order of precedence; none while matching is suspended. For a tap that
    // names its shortcuts to the desktop instead of choosing key presses.
    virtual std::vector<ClaimedShortcut> claimedShortcuts() const = 0;

    virtual KeyDisposition handle(KeyTapEventType type, const KeyEvent& event) = 0;

    // Another program holds the keys of this shortcut; the tap leaves that shortcut out entirely.
    virtual void shortcutUnavailable(std::string_view keys) = 0;

    // A shortcut reported unavailable has been taken since: the other program let its keys go.
    virtual void shortcutAvailable(std::string_view keys) = 0;

    // The tap stopped for good (the display went away, the desktop closed its door) and delivers nothing
    // more; `why` is as a factory's failure says it. The client may destroy the tap, but not from inside this call.
    virtual void tapLost(const std::string& why) = 0;

protected:
    ~KeyTapClient() = default;
};

// An installed tap; destroying it removes it.
class KeyTap {
public:
    virtual ~KeyTap() = default;

    // Turns the tap back on after a tapDisabled notice.
    virtual void enable() = 0;

    // What claimedBy answers has changed (new shortcuts, suspended or resumed matching).
    virtual void claimsChanged() = 0;

    // Tries again to take the shortcuts that another program held, leaving the others as they are.
    virtual void retryUnavailable() = 0;
};

// A tap that hands the desktop every claimed shortcut to bind: all it does on a change of the claims, or to
// try again, is to make the desktop's bindings agree with them.
class BindingKeyTap : public KeyTap {
public:
    void enable() override {}
    void claimsChanged() override { apply(); }
    void retryUnavailable() override { apply(); }

protected:
    // Binds what the client claims now and unbinds what it no longer does.
    virtual void apply() = 0;
};

// A tap, or why none can be made now: a sentence for the log that names the desktop's door that is closed
// (the display, the extension, the compositor's socket) and says what to do, without the program's prefix.
using KeyTapMade = Expected<std::unique_ptr<KeyTap>, std::string>;

// Creates a tap for the client, or says why it cannot now (a later attempt may succeed).
using KeyTapFactory = std::function<KeyTapMade(KeyTapClient& client)>;

// The factory of a desktop that could not be reached at all: never a tap, always the same reason.
inline KeyTapFactory noKeyTaps(std::string why) {
    return [why = std::move(why)](KeyTapClient&) -> KeyTapMade { return unexpected(why); };
}

}  // namespace qorl
