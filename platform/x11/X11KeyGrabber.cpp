// Key grabs that follow the keyboard: modifier bits from the modifier mapping, characters from xkbcommon.
#include "platform/x11/X11KeyGrabber.hpp"

#include "common/Unicode.hpp"
#include "keys/HotKey.hpp"

// xcb's XKB header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace qorl {
namespace {

template <typename Reply>
struct FreeDeleter {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter<Reply>>;

// The keys that have a code in the program's vocabulary, by their keysym.
std::uint32_t keyCodeOf(xkb_keysym_t keysym) noexcept {
    switch (keysym) {
        case XKB_KEY_Left: return KeyCode::leftArrow;
        case XKB_KEY_Right: return KeyCode::rightArrow;
        case XKB_KEY_Down: return KeyCode::downArrow;
        case XKB_KEY_Up: return KeyCode::upArrow;
        case XKB_KEY_Escape: return KeyCode::escape;
        default: return KeyEvent::noKeyCode;
    }
}

// The character a keysym types, as the matching compares it: lower case and composed.
std::string characterOf(xkb_keysym_t keysym) {
    char utf8[16];
    const int size = xkb_keysym_to_utf8(keysym, utf8, sizeof utf8);
    if (size <= 1) return {};  // the size counts the terminating NUL
    return unicode::toNfc(unicode::toLower(std::string_view(utf8, static_cast<std::size_t>(size - 1))));
}

bool keyHasKeysym(xkb_keymap* keymap, xkb_keycode_t key, std::initializer_list<xkb_keysym_t> wanted) {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
            for (int i = 0; i < count; ++i) {
                if (std::find(wanted.begin(), wanted.end(), syms[i]) != wanted.end()) return true;
            }
        }
    }
    return false;
}

constexpr std::uint16_t kXkbEvents =
    XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
constexpr std::uint16_t kXkbMapParts =
    XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
    XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
    XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
// Only group changes: they change what every key types. Modifier changes would wake us on every press.
constexpr std::uint16_t kXkbStateParts =
    XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// The XKB events share one core event code and tell themselves apart by their second byte.
struct XkbEventHeader {
    std::uint8_t responseType;
    std::uint8_t xkbType;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t deviceId;
};

}  // namespace

void X11KeyGrabber::XkbDeleter::operator()(xkb_context* context) const { xkb_context_unref(context); }
void X11KeyGrabber::XkbDeleter::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
void X11KeyGrabber::XkbDeleter::operator()(xkb_state* state) const { xkb_state_unref(state); }

X11KeyGrabber::X11KeyGrabber(xcb_connection_t* connection, xcb_window_t root, KeyTapClient& client)
    : connection_(connection), root_(root), client_(client) {}

std::unique_ptr<X11KeyGrabber> X11KeyGrabber::create(xcb_connection_t* connection, xcb_window_t root,
                                                     KeyTapClient& client) {
    std::unique_ptr<X11KeyGrabber> grabber(new X11KeyGrabber(connection, root, client));
    grabber->context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!grabber->context_) return nullptr;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                     &grabber->xkbFirstEvent_, nullptr)) {
        return nullptr;
    }
    grabber->deviceId_ = xkb_x11_get_core_keyboard_device_id(connection);
    if (grabber->deviceId_ < 0) return nullptr;
    // Selected before the keymap is read, so that no change can fall between the two.
    if (!grabber->selectKeyboardEvents() || !grabber->loadKeyboard()) return nullptr;
    grabber->regrab();
    return grabber;
}

X11KeyGrabber::~X11KeyGrabber() {
    if (xcb_connection_has_error(connection_)) return;
    releaseGrabs();
    xcb_flush(connection_);
}

bool X11KeyGrabber::selectKeyboardEvents() {
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = kXkbStateParts;
    details.stateDetails = kXkbStateParts;
    const xcb_void_cookie_t cookie = xcb_xkb_select_events_aux_checked(
        connection_, static_cast<xcb_xkb_device_spec_t>(deviceId_), kXkbEvents, 0, 0, kXkbMapParts, kXkbMapParts,
        &details);
    ReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    return !error;
}

bool X11KeyGrabber::loadKeyboard() {
    std::unique_ptr<xkb_keymap, XkbDeleter> keymap(
        xkb_x11_keymap_new_from_device(context_.get(), connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return false;
    std::unique_ptr<xkb_state, XkbDeleter> state(xkb_x11_state_new_from_device(keymap.get(), connection_, deviceId_));
    if (!state) return false;
    keymap_ = std::move(keymap);
    state_ = std::move(state);
    layout_ = xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    readModifierMapping();
    describeKeys();
    return true;
}

void X11KeyGrabber::readModifierMapping() {
    altMask_ = XCB_MOD_MASK_1;
    superMask_ = XCB_MOD_MASK_4;
    numLockMask_ = 0;
    scrollLockMask_ = 0;
    ReplyPtr<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!reply) return;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    bool altFound = false;
    bool superFound = false;
    // Shift, Lock and Control are fixed by the protocol; the five others are whatever the mapping says.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto bit = static_cast<std::uint16_t>(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t key = keys[modifier * perModifier + i];
            if (key == 0) continue;
            if (!altFound && keyHasKeysym(keymap_.get(), key, {XKB_KEY_Alt_L, XKB_KEY_Alt_R})) {
                altMask_ = bit;
                altFound = true;
            }
            if (!superFound && keyHasKeysym(keymap_.get(), key, {XKB_KEY_Super_L, XKB_KEY_Super_R})) {
                superMask_ = bit;
                superFound = true;
            }
            if (numLockMask_ == 0 && keyHasKeysym(keymap_.get(), key, {XKB_KEY_Num_Lock})) numLockMask_ = bit;
            if (scrollLockMask_ == 0 && keyHasKeysym(keymap_.get(), key, {XKB_KEY_Scroll_Lock})) scrollLockMask_ = bit;
        }
    }
    // A lock that shares a bit with a modifier of the shortcuts cannot be told apart from it: it is not a lock.
    for (std::uint16_t* lock : {&numLockMask_, &scrollLockMask_}) {
        if (*lock == altMask_ || *lock == superMask_) *lock = 0;
    }
}

void X11KeyGrabber::describeKeys() {
    keys_ = {};
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shiftMask = shiftIndex == XKB_MOD_INVALID ? 0 : (1u << shiftIndex);
    // The core modifier bits are xkbcommon's first eight modifiers, so the lock bit read from the modifier
    // mapping is Num Lock's mask here too.
    const xkb_mod_mask_t numLockMask = numLockMask_;
    std::array<std::array<std::unique_ptr<xkb_state, XkbDeleter>, 2>, 2> states;
    for (int numLock = 0; numLock < 2; ++numLock) {
        for (int shift = 0; shift < 2; ++shift) {
            states[numLock][shift].reset(xkb_state_new(keymap_.get()));
            if (!states[numLock][shift]) return;
            xkb_state_update_mask(states[numLock][shift].get(), shift ? shiftMask : 0, 0, numLock ? numLockMask : 0, 0,
                                  0, layout_);
        }
    }

    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap_.get());
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_.get()), 255);
    for (xkb_keycode_t key = first; key <= last; ++key) {
        KeyMeaning& meaning = keys_[key];
        for (int numLock = 0; numLock < 2; ++numLock) {
            for (int shift = 0; shift < 2; ++shift) {
                meaning.characters[numLock][shift] =
                    characterOf(xkb_state_key_get_one_sym(states[numLock][shift].get(), key));
            }
        }
        meaning.keyCode = keyCodeOf(xkb_state_key_get_one_sym(states[0][0].get(), key));
    }
}

std::uint64_t X11KeyGrabber::flagsOf(std::uint16_t state) const noexcept {
    // Num Lock and Scroll Lock are left out: a shortcut matches whether they are on or not.
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= EventModifierFlags::shift;
    if (state & XCB_MOD_MASK_CONTROL) flags |= EventModifierFlags::control;
    if (state & XCB_MOD_MASK_LOCK) flags |= EventModifierFlags::capsLock;
    if (state & altMask_) flags |= EventModifierFlags::option;
    if (state & superMask_) flags |= EventModifierFlags::command;
    return flags;
}

KeyEvent X11KeyGrabber::eventFor(xcb_keycode_t key, std::uint64_t flags, bool numLock) const noexcept {
    const KeyMeaning& meaning = keys_[key];
    KeyEvent event;
    event.flags = flags;
    event.keyCode = meaning.keyCode;
    event.character = meaning.characters[numLock ? 1 : 0][(flags & EventModifierFlags::shift) ? 1 : 0];
    return event;
}

std::vector<std::uint16_t> X11KeyGrabber::lockCombinations() const {
    std::vector<std::uint16_t> locks{XCB_MOD_MASK_LOCK};
    for (std::uint16_t lock : {numLockMask_, scrollLockMask_}) {
        if (lock != 0 && std::find(locks.begin(), locks.end(), lock) == locks.end()) locks.push_back(lock);
    }
    std::vector<std::uint16_t> combinations;
    for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
        std::uint16_t mask = 0;
        for (std::size_t i = 0; i < locks.size(); ++i) {
            if (subset & (1u << i)) mask |= locks[i];
        }
        combinations.push_back(mask);
    }
    return combinations;
}

void X11KeyGrabber::releaseGrabs() {
    for (const Grab& grab : grabs_) xcb_ungrab_key(connection_, grab.key, root_, grab.modifiers);
    grabs_.clear();
}

void X11KeyGrabber::regrab() {
    releaseGrabs();

    // Every distinct modifier combination a press can carry; two modifiers on one bit are one combination.
    std::vector<std::uint16_t> modifierSets;
    const std::uint16_t modifiers[] = {XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL, altMask_, superMask_};
    for (unsigned subset = 0; subset < 16; ++subset) {
        std::uint16_t mask = 0;
        for (unsigned i = 0; i < 4; ++i) {
            if (subset & (1u << i)) mask |= modifiers[i];
        }
        if (std::find(modifierSets.begin(), modifierSets.end(), mask) == modifierSets.end()) modifierSets.push_back(mask);
    }

    // Ask the client about every key under every combination, with Num Lock off and on: a key is grabbed
    // exactly when a press of it would match, grouped by the shortcut that claims it. Each combination is
    // grabbed under every state of the other locks, since a passive grab matches its modifiers exactly,
    // and under the Num Lock states in which the key types what the shortcut wants.
    const std::vector<std::uint16_t> locks = lockCombinations();
    std::vector<Claim> claims;
    for (std::size_t key = 0; key < keys_.size(); ++key) {
        const KeyMeaning& meaning = keys_[key];
        const bool typesSomething = std::any_of(meaning.characters.begin(), meaning.characters.end(), [](const auto& c) {
            return !c[0].empty() || !c[1].empty();
        });
        if (!typesSomething && meaning.keyCode == KeyEvent::noKeyCode) continue;
        for (std::uint16_t mask : modifierSets) {
            for (bool numLock : {false, true}) {
                if (numLock && numLockMask_ == 0) continue;
                const auto claimant =
                    client_.claimedBy(eventFor(static_cast<xcb_keycode_t>(key), flagsOf(mask), numLock));
                if (!claimant) continue;
                auto group = std::find_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.shortcut == *claimant; });
                if (group == claims.end()) group = claims.insert(claims.end(), {std::string(*claimant), {}});
                for (std::uint16_t lock : locks) {
                    if (numLockMask_ != 0 && ((lock & numLockMask_) != 0) != numLock) continue;
                    group->grabs.push_back(Grab{static_cast<xcb_keycode_t>(key), static_cast<std::uint16_t>(mask | lock)});
                }
            }
        }
    }

    grabWhole(std::move(claims));
    for (const Claim& claim : refused_) client_.shortcutUnavailable(claim.shortcut);
    xcb_flush(connection_);
}

void X11KeyGrabber::grabWhole(std::vector<Claim> claims) {
    // Each request is checked, so that a combination another program holds is known rather than silently missing.
    struct Request {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    std::vector<std::vector<Request>> requests(claims.size());
    for (std::size_t i = 0; i < claims.size(); ++i) {
        for (const Grab& grab : claims[i].grabs) {
            requests[i].push_back({grab, xcb_grab_key_checked(connection_, 0, root_, grab.modifiers, grab.key,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        }
    }
    std::vector<Claim> refused;
    std::vector<std::string> letGo;  // held by another program at the last attempt, taken now
    for (std::size_t i = 0; i < claims.size(); ++i) {
        std::vector<Grab> taken;
        bool held = false;
        for (const Request& request : requests[i]) {
            ReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection_, request.cookie));
            if (error) {
                held = true;
            } else {
                taken.push_back(request.grab);
            }
        }
        if (held) {
            // Half a shortcut would fire only with some lock keys on: it is left out entirely.
            for (const Grab& grab : taken) xcb_ungrab_key(connection_, grab.key, root_, grab.modifiers);
            refused.push_back(std::move(claims[i]));
        } else {
            grabs_.insert(grabs_.end(), taken.begin(), taken.end());
            const std::string& shortcut = claims[i].shortcut;
            if (std::any_of(refused_.begin(), refused_.end(), [&](const Claim& c) { return c.shortcut == shortcut; })) {
                letGo.push_back(shortcut);
            }
        }
    }
    refused_ = std::move(refused);
    for (const std::string& shortcut : letGo) client_.shortcutAvailable(shortcut);
}

void X11KeyGrabber::retryUnavailable() {
    if (refused_.empty()) return;
    grabWhole(refused_);
    xcb_flush(connection_);
}

void X11KeyGrabber::enable() { regrab(); }

void X11KeyGrabber::claimsChanged() { regrab(); }

void X11KeyGrabber::handleEvent(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (key.event != root_) return;
            client_.handle(type == XCB_KEY_PRESS ? KeyTapEventType::keyDown : KeyTapEventType::keyUp,
                           eventFor(key.detail, flagsOf(key.state), numLockMask_ != 0 && (key.state & numLockMask_) != 0));
            return;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
            if (mapping.request == XCB_MAPPING_POINTER) return;
            if (loadKeyboard()) regrab();
            return;
        }
        default:
            if (type == xkbFirstEvent_) onKeyboardEvent(event);
            return;
    }
}

void X11KeyGrabber::onKeyboardEvent(const xcb_generic_event_t& event) {
    const auto& header = reinterpret_cast<const XkbEventHeader&>(event);
    if (header.deviceId != deviceId_) return;
    switch (header.xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            if (loadKeyboard()) regrab();
            return;
        case XCB_XKB_STATE_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
            xkb_state_update_mask(state_.get(), notify.baseMods, notify.latchedMods, notify.lockedMods,
                                  static_cast<xkb_layout_index_t>(notify.baseGroup),
                                  static_cast<xkb_layout_index_t>(notify.latchedGroup), notify.lockedGroup);
            const xkb_layout_index_t layout = xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
            if (layout == layout_) return;
            layout_ = layout;
            describeKeys();
            regrab();
            return;
        }
        default:
            return;
    }
}

}  // namespace qorl
