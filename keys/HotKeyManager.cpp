// Registration, matching and the tap's life: creation, retry after failure or loss, suspension.
#include "keys/HotKeyManager.hpp"

#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "keys/HotKeyStringParser.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

namespace qorl {

namespace {

// The key target as a press reports it: a character composed once here, so that a press compares bytes and
// never normalizes.
HotKeyTarget composed(HotKeyTarget target) {
    // For example, e followed by U+0301 (three bytes) is stored as the single U+00E9 (two bytes),
    // which firstMatch can compare directly.
    if (const auto* character = target.asCharacter()) return HotKeyTarget::character(unicode::toNfc(character->text));
    return target;
}

}  // namespace

std::string_view HotKeyManager::Registration::keys() const noexcept {
    // Treat the result as borrowed from this registration: it must not be used after registerAll
    // has replaced the list.
    if (const auto* binding = std::get_if<ShortcutBinding>(&runs)) return binding->keys;
    return std::get<Layout>(runs).keys;
}

HotKeyManager::HotKeyManager(Handler handler, KeyTapFactory tapFactory, RunLoop& runLoop, LogSink log,
                             LayoutHandler layoutHandler)
    : handler_(std::move(handler)),
      layoutHandler_(std::move(layoutHandler)),
      tapFactory_(std::move(tapFactory)),
      runLoop_(runLoop),
      log_(std::move(log)) {}

HotKeyManager::~HotKeyManager() {
    // The timers go first so that they cannot reach a tap while the others are taken down.
    unavailableRetryTimer_.reset();
    tapRetryTimer_.reset();
    // Taken down here, while all members still exist. Left to member destruction, the tap would
    // outlive log_ and reportedUnavailable_, which its calls to this client use.
    eventTap_.reset();
    lostTap_.reset();
}

// Builds the new list aside and swaps it in whole, so a match never sees a half-filled one. Order
// decides which registration wins, because firstMatch stops at the first hit.
void HotKeyManager::registerAll(const std::vector<ShortcutBinding>& bindings, const std::vector<Layout>& layouts) {
    auto registrations = std::make_shared<Registrations>();
    registrations->reserve(bindings.size() + layouts.size());
    for (const ShortcutBinding& binding : bindings) {
        auto parsed = HotKeyStringParser::parse(binding.keys);
        if (!parsed) {
            log_("qorl: could not parse shortcut '" + unicode::logQuote(binding.keys) + "', skipping\n");
            continue;
        }
        registrations->push_back(Registration{composed(parsed->target), parsed->modifiers, binding});
    }
    for (const Layout& layout : layouts) {
        if (layout.keys.empty()) continue;
        auto parsed = HotKeyStringParser::parse(layout.keys);
        if (!parsed) {
            log_("qorl: could not parse the keys '" + unicode::logQuote(layout.keys) + "' of layout '" +
                 unicode::logQuote(layout.name) + "', skipping\n");
            continue;
        }
        registrations->push_back(Registration{composed(parsed->target), parsed->modifiers, layout});
    }
    registrations_ = std::move(registrations);
    // Old reports belong to the replaced list. They are cleared before the tap hears of the new
    // claims, so a shortcut still held elsewhere is reported and logged again.
    reportedUnavailable_.clear();
    unavailableRetryTimer_.reset();

    if (eventTap_) {
        // An existing tap is kept and only told that the claims differ; a new one is made only
        // when there is none.
        eventTap_->claimsChanged();
    } else {
        startTapIfNeeded();
    }
}

void HotKeyManager::startTapIfNeeded() {
    if (eventTap_) return;
    KeyTapMade made = tapFactory_(*this);
    if (made) {
        tapRetryTimer_.reset();
        // Matters when the tap is made by a direct call before the retry timer fires, as the timer
        // drops the lost tap itself.
        lostTap_.reset();
        eventTap_ = std::move(made).value();
        return;
    }
    retryUntilTapExists(made.error());
}

void HotKeyManager::retryUntilTapExists(const std::string& why) {
    // A running timer means the reason has been logged. Ten failed retries over 20 seconds
    // therefore add no further lines.
    if (tapRetryTimer_) return;
    log_("qorl: " + why + "\n");
    tapRetryTimer_ = runLoop_.repeatEvery(tapRetryInterval, [this] {
        // The timer runs outside the lost tap's own call, so the tap can be destroyed here, before
        // its replacement is requested.
        lostTap_.reset();
        startTapIfNeeded();
    });
}

void HotKeyManager::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    // Suspension empties claimedShortcuts, and its end fills it again, so the tap must be told
    // both times.
    if (eventTap_) eventTap_->claimsChanged();
}

KeyDisposition HotKeyManager::handle(KeyTapEventType type, const KeyEvent& event) {
    switch (type) {
        case KeyTapEventType::tapDisabled:
            if (eventTap_) eventTap_->enable();
            return KeyDisposition::pass;
        case KeyTapEventType::keyUp:
            return KeyDisposition::pass;
        case KeyTapEventType::keyDown:
            break;
    }
    // Checked after the switch, so a disabled tap is enabled again even during suspension.
    if (suspended_) return KeyDisposition::pass;

    // match points into this list and the handlers receive references into it, so the local
    // pointer must last until they return.
    const std::shared_ptr<const Registrations> registrations = registrations_;
    const Registration* match = firstMatch(*registrations, event);
    if (!match) return KeyDisposition::pass;
    if (const auto* binding = std::get_if<ShortcutBinding>(&match->runs)) {
        handler_(*binding);
    } else if (layoutHandler_) {
        layoutHandler_(std::get<Layout>(match->runs));
    }
    // Reached for every match, including a layout's when no layout handler was given.
    return KeyDisposition::swallow;
}

// Control with Caps Lock, 0x40000 | 0x10000, gives 0x1000: the lock bit has no counterpart in the
// mask.
std::uint32_t HotKeyManager::normalizedModifiers(std::uint64_t flags) noexcept {
    std::uint32_t mask = 0;
    if (flags & EventModifierFlags::command) mask |= ModifierMask::command;
    if (flags & EventModifierFlags::control) mask |= ModifierMask::control;
    if (flags & EventModifierFlags::option) mask |= ModifierMask::option;
    if (flags & EventModifierFlags::shift) mask |= ModifierMask::shift;
    return mask;
}

const HotKeyManager::Registration* HotKeyManager::firstMatch(const Registrations& registrations,
                                                             const KeyEvent& event) noexcept {
    const std::uint32_t mask = normalizedModifiers(event.flags);
    for (const Registration& registration : registrations) {
        // Modifiers must match exactly: a press of Ctrl+Shift+K does not run a shortcut for
        // Ctrl+K.
        if (registration.modifiers != mask) continue;
        // A key code target ignores the event's character. A character target ignores the key code
        // and needs the same bytes, so the event's character has to be in composed form too; an
        // empty one matches nothing.
        if (const auto* code = registration.target.asKeyCode()) {
            if (code->code == event.keyCode) return &registration;
        } else if (!event.character.empty() && registration.target.asCharacter()->text == event.character) {
            return &registration;
        }
    }
    return nullptr;
}

// Uses the same suspension check and the same search as handle, so both agree on which presses are
// taken.
std::optional<std::string_view> HotKeyManager::claimedBy(const KeyEvent& event) const {
    if (suspended_) return std::nullopt;
    const Registration* match = firstMatch(*registrations_, event);
    if (!match) return std::nullopt;
    return match->keys();
}

std::vector<ClaimedShortcut> HotKeyManager::claimedShortcuts() const {
    std::vector<ClaimedShortcut> claimed;
    if (suspended_) return claimed;
    claimed.reserve(registrations_->size());
    for (const Registration& registration : *registrations_) {
        // Keys registered twice are listed twice, although handle runs only the first of them.
        claimed.push_back({ParsedHotKey{registration.target, registration.modifiers}, registration.keys()});
    }
    return claimed;
}

void HotKeyManager::shortcutUnavailable(std::string_view keys) {
    // Each shortcut is logged once, however often the tap's retries fail, until it becomes
    // available or registerAll clears the list.
    if (std::find(reportedUnavailable_.begin(), reportedUnavailable_.end(), keys) != reportedUnavailable_.end()) return;
    reportedUnavailable_.emplace_back(keys);
    log_("qorl: could not take the shortcut '" + unicode::logQuote(keys) + "': another program already uses it\n");
    // One timer serves all held shortcuts; later reports join the one already running.
    if (!unavailableRetryTimer_) {
        unavailableRetryTimer_ = runLoop_.repeatEvery(unavailableRetryInterval, [this] {
            if (eventTap_) eventTap_->retryUnavailable();
        });
    }
}

void HotKeyManager::shortcutAvailable(std::string_view keys) {
    const auto it = std::find(reportedUnavailable_.begin(), reportedUnavailable_.end(), keys);
    // A shortcut that was never reported as held is taken without a log line.
    if (it == reportedUnavailable_.end()) return;
    reportedUnavailable_.erase(it);
    log_("qorl: took the shortcut '" + unicode::logQuote(keys) + "' now that no other program uses it\n");
    // The timer lasts only while something is still held.
    if (reportedUnavailable_.empty()) unavailableRetryTimer_.reset();
}

void HotKeyManager::tapLost(const std::string& why) {
    // Moving the tap out leaves eventTap_ empty, which is what lets startTapIfNeeded make another.
    // The first timed attempt comes after tapRetryInterval, not from within this call.
    lostTap_ = std::move(eventTap_);
    retryUntilTapExists(why);
}

}  // namespace qorl
