// The shortcut listener against a fake key tap and a fake run loop: matching, logging, suspension, retries.
#include "keys/HotKeyManager.hpp"
#include "tests/keys/AllocationCounter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {
namespace {

namespace F = EventModifierFlags;

// Timers that fire only when the test says so.
class FakeRunLoop final : public RunLoop {
public:
    // The interval is only recorded for tests to check; no time passes in this loop.
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> onFire;
    };

    std::unique_ptr<RunLoopRegistration> watchReadable(int, std::function<void()>) override {
        // The manager is expected to use timers alone, so any attempt to watch a descriptor fails
        // the test.
        ADD_FAILURE() << "the listener watches no descriptor";
        return nullptr;
    }

    // The returned registration holds the lasting reference to the timer, while the loop keeps a
    // weak one. Destroying the registration therefore cancels the timer, and liveTimers no longer
    // finds it.
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds interval,
                                                     std::function<void()> onFire) override {
        auto timer = std::make_shared<Timer>(Timer{interval, std::move(onFire)});
        timers_.push_back(timer);
        return std::make_unique<Registration>(timer);
    }

    std::vector<std::shared_ptr<Timer>> liveTimers() {
        std::vector<std::shared_ptr<Timer>> live;
        // Entries of cancelled timers stay in the list but no longer lock, so they are skipped.
        for (const auto& weak : timers_) {
            if (auto timer = weak.lock()) live.push_back(timer);
        }
        return live;
    }

    // Fires every live timer once; a timer may end its own registration while firing.
    void fireTimers() {
        // The returned list holds strong references until the loop is over. A callback can thus
        // drop its own registration without destroying the function that is running. Timers
        // started by a callback are not in this list and wait for the next call.
        for (const auto& timer : liveTimers()) timer->onFire();
    }

private:
    struct Registration final : RunLoopRegistration {
        explicit Registration(std::shared_ptr<Timer> t) : timer(std::move(t)) {}
        std::shared_ptr<Timer> timer;
    };
    std::vector<std::weak_ptr<Timer>> timers_;
};

// Lives outside the taps and sums over all of them, so a test can still see that a tap was
// destroyed after it is gone.
struct TapRecord {
    int created = 0;
    int destroyed = 0;
    int enabled = 0;
    int claimsChanged = 0;
    int retries = 0;
    // The manager's side of the connection, through which tests play the tap's part: reporting a
    // loss, an unavailable shortcut or asking who claims a key.
    KeyTapClient* client = nullptr;
};

class FakeTap final : public KeyTap {
public:
    // Counted on construction, so a factory call that is refused does not add to created.
    explicit FakeTap(TapRecord& record) : record_(record) { ++record_.created; }
    ~FakeTap() override { ++record_.destroyed; }
    void enable() override { ++record_.enabled; }
    void claimsChanged() override { ++record_.claimsChanged; }
    void retryUnavailable() override { ++record_.retries; }

private:
    TapRecord& record_;
};

// Leaves the character unset, as for a key matched by its code, such as an arrow.
KeyEvent keyCodeEvent(std::uint64_t flags, std::uint32_t code) {
    KeyEvent event;
    event.flags = flags;
    event.keyCode = code;
    return event;
}

KeyEvent characterEvent(std::uint64_t flags, std::string_view character) {
    KeyEvent event;
    event.flags = flags;
    event.character = character;
    return event;
}

// Turns a list of key texts into bindings in the same order, which is the order of priority when
// two of them match.
std::vector<ShortcutBinding> bindings(std::initializer_list<const char*> keys) {
    std::vector<ShortcutBinding> list;
    int n = 0;
    // Distinct actions, so that two bindings with equal keys can be told apart.
    for (const char* k : keys) list.push_back({k, Action::custom(n++, 0, 1, 1)});
    return list;
}

// The manager is built with callbacks that record into the fixture: fired bindings, layouts run
// and log lines. Its tap factory either refuses or makes a FakeTap, depending on tapAvailable,
// which a test may change at any time because the factory reads it on each call.
class HotKeyManagerTest : public testing::Test {
protected:
    HotKeyManagerTest()
        : manager([this](const ShortcutBinding& b) { fired.push_back(b); },
                  [this](KeyTapClient& client) -> KeyTapMade {
                      // Stored before the refusal check, so the client is known even when no tap
                      // is made.
                      tap.client = &client;
                      if (!tapAvailable) return unexpected(refusal);
                      return std::unique_ptr<KeyTap>(std::make_unique<FakeTap>(tap));
                  },
                  loop, [this](std::string_view line) { log.emplace_back(line); },
                  [this](const Layout& layout) { layoutsRun.push_back(layout.name); }) {}

    KeyDisposition press(const KeyEvent& event) { return manager.handle(KeyTapEventType::keyDown, event); }

    FakeRunLoop loop;
    TapRecord tap;
    bool tapAvailable = true;
    // What the factory says when it makes no tap.
    std::string refusal = "the desktop does not answer; the shortcuts come back when it does";
    // Holds copies, so entries stay readable after the manager's list has been replaced.
    std::vector<ShortcutBinding> fired;
    std::vector<std::string> layoutsRun;
    std::vector<std::string> log;
    // Declared last: it is built after the members its callbacks write to and destroyed before
    // them, which matters because its tap counts its own destruction in the record.
    HotKeyManager manager;
};

struct MatchCase {
    const char* name;
    // Registered in this order; the position of a text is the index that firedIndex refers to.
    std::vector<const char*> keys;
    KeyEvent event;
    std::optional<int> firedIndex;  // which binding fires, by its place in keys
};

class Matching : public HotKeyManagerTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(Matching, FiresTheFirstMatchingBindingAndSwallowsOnlyThen) {
    const MatchCase& c = GetParam();
    std::vector<ShortcutBinding> list;
    // The index goes into the action, so bindings with equal keys still compare as different.
    for (std::size_t i = 0; i < c.keys.size(); ++i) list.push_back({c.keys[i], Action::custom(double(i), 0, 1, 1)});
    manager.registerAll(list);

    const KeyDisposition disposition = press(c.event);

    if (c.firedIndex) {
        EXPECT_EQ(disposition, KeyDisposition::swallow);
        ASSERT_EQ(fired.size(), 1u);
        // Compares the whole binding, action included. With ctrl+cmd+u registered twice, only this
        // tells the first from the second.
        EXPECT_EQ(fired[0], list[static_cast<std::size_t>(*c.firedIndex)]);
        // A tap that grabs in advance sees the same shortcut claim the key.
        EXPECT_EQ(tap.client->claimedBy(c.event), std::optional<std::string_view>(c.keys[*c.firedIndex]));
    } else {
        // A key that no shortcut takes must reach the focused program, so it passes and is claimed
        // by nobody.
        EXPECT_EQ(disposition, KeyDisposition::pass);
        EXPECT_TRUE(fired.empty());
        EXPECT_EQ(tap.client->claimedBy(c.event), std::nullopt);
    }
}

const std::uint64_t ctrlCmd = F::control | F::command;

// Modifiers must match exactly, apart from lock and device flags. Characters are compared as typed
// with the modifiers held: Shift and the 1 key arrive as "!", so shift+1 does not match and
// shift+!, at index 1, fires. Spelling does not matter: Cmd+Ctrl+U at index 1 beats the later
// ctrl+cmd+u. A shortcut written as e plus a combining accent matches the composed key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Matching,
    testing::Values(
        MatchCase{"ArrowWithItsModifiers", {"ctrl+cmd+up"}, keyCodeEvent(ctrlCmd, KeyCode::upArrow), 0},
        MatchCase{"ExtraShiftIsAnotherShortcut", {"ctrl+cmd+up"}, keyCodeEvent(ctrlCmd | F::shift, KeyCode::upArrow),
                  std::nullopt},
        MatchCase{"MissingModifierIsAnotherShortcut", {"ctrl+cmd+up"}, keyCodeEvent(F::command, KeyCode::upArrow),
                  std::nullopt},
        MatchCase{"OtherArrow", {"ctrl+cmd+up"}, keyCodeEvent(ctrlCmd, KeyCode::downArrow), std::nullopt},
        MatchCase{"LockAndDeviceFlagsAreIgnored", {"ctrl+cmd+up"},
                  keyCodeEvent(ctrlCmd | F::capsLock | 0x200000 | 0x800000 | 0x2000, KeyCode::upArrow), 0},
        MatchCase{"Character", {"ctrl+cmd+u"}, characterEvent(ctrlCmd, "u"), 0},
        MatchCase{"CharacterWithCapsLock", {"ctrl+cmd+u"}, characterEvent(ctrlCmd | F::capsLock, "u"), 0},
        MatchCase{"CharacterWithShiftHeld", {"ctrl+cmd+u"}, characterEvent(ctrlCmd | F::shift, "u"), std::nullopt},
        MatchCase{"OptionIsItsOwnModifier", {"ctrl+alt+t"}, characterEvent(F::control | F::option, "t"), 0},
        MatchCase{"ShiftOneNeverFiresShiftedCharacterDoes", {"shift+1", "shift+!"}, characterEvent(F::shift, "!"), 1},
        MatchCase{"ShiftOneDoesNotMatchTheUnshiftedOne", {"shift+1"}, characterEvent(0, "1"), std::nullopt},
        MatchCase{"EqualKeysFireTheFirstOnly", {"ctrl+cmd+u", "ctrl+cmd+u"}, characterEvent(ctrlCmd, "u"), 0},
        MatchCase{"EqualKeysWrittenDifferently", {"x", "Cmd+Ctrl+U", "ctrl+cmd+u"}, characterEvent(ctrlCmd, "u"), 1},
        MatchCase{"DecomposedShortcutMatchesComposedKey", {"ctrl+e\xcc\x81"}, characterEvent(F::control, "\xc3\xa9"), 0},
        MatchCase{"KeyWithoutCharacter", {"ctrl+cmd+u"}, characterEvent(ctrlCmd, ""), std::nullopt},
        MatchCase{"NoModifiers", {"x"}, characterEvent(0, "x"), 0}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

struct FlagCase {
    std::uint64_t flags;
    std::uint32_t mask;
};

class ModifierFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(ModifierFlags, KeepOnlyTheFourModifiers) {
    EXPECT_EQ(HotKeyManager::normalizedModifiers(GetParam().flags), GetParam().mask);
}

// The event's flags are mapped to the small mask that parsed shortcuts use: 0x100 + 0x200 + 0x800
// + 0x1000 = 0x1B00. Setting all 64 bits gives the same 0x1B00, so no other flag leaks through to
// spoil the comparison.
INSTANTIATE_TEST_SUITE_P(Cases, ModifierFlags,
                         testing::Values(FlagCase{F::command, 0x100}, FlagCase{F::shift, 0x200},
                                         FlagCase{F::option, 0x800}, FlagCase{F::control, 0x1000},
                                         FlagCase{F::command | F::shift | F::option | F::control, 0x1B00},
                                         FlagCase{F::capsLock | 0x200000 | 0x400000 | 0x800000 | 0xFF, 0},
                                         FlagCase{~std::uint64_t{0}, 0x1B00}));

TEST_F(HotKeyManagerTest, UnparsableBindingsAreLoggedAndSkipped) {
    // Three of the four cannot be parsed: an empty text, a key name the grammar does not know, and
    // modifiers without a key. Each gets its own line, in order, and the good one between them
    // still works.
    manager.registerAll(bindings({"", "ctrl+f1", "ctrl+cmd+u", "ctrl+cmd"}));

    EXPECT_EQ(log, (std::vector<std::string>{"qorl: could not parse shortcut '', skipping\n",
                                             "qorl: could not parse shortcut 'ctrl+f1', skipping\n",
                                             "qorl: could not parse shortcut 'ctrl+cmd', skipping\n"}));
    EXPECT_EQ(press(characterEvent(ctrlCmd, "u")), KeyDisposition::swallow);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].keys, "ctrl+cmd+u");
}

TEST_F(HotKeyManagerTest, RegisterAllReplacesEverythingAndTellsTheTap) {
    manager.registerAll(bindings({"ctrl+cmd+u"}));
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    EXPECT_EQ(tap.created, 1);
    // One call for two registrations: the first makes the tap, and the second tells the existing
    // tap that its claims changed.
    EXPECT_EQ(tap.claimsChanged, 1);
    EXPECT_EQ(press(characterEvent(ctrlCmd, "u")), KeyDisposition::pass);

    manager.registerAll({});
    // An empty list keeps the tap alive and merely claims nothing.
    EXPECT_EQ(tap.destroyed, 0);
    EXPECT_EQ(press(keyCodeEvent(ctrlCmd, KeyCode::upArrow)), KeyDisposition::pass);
    EXPECT_TRUE(fired.empty());
}

TEST_F(HotKeyManagerTest, ClaimedShortcutsAreTheParsedOnesInOrderWithCharactersComposed) {
    // "e" and a combining acute accent: the desktop is told the composed character.
    manager.registerAll(bindings({"ctrl+cmd+up", "not a shortcut", "alt+e\u0301", "ctrl+cmd+up"}));

    const std::vector<ClaimedShortcut> claimed = tap.client->claimedShortcuts();

    // The unparsable text is dropped, but the repeated ctrl+cmd+up is kept, so a tap can receive
    // the same shortcut twice.
    ASSERT_EQ(claimed.size(), 3u);
    EXPECT_EQ(claimed[0].keys, "ctrl+cmd+up");
    EXPECT_EQ(claimed[0].hotKey,
              (ParsedHotKey{HotKeyTarget::keyCode(KeyCode::upArrow), ModifierMask::control | ModifierMask::command}));
    // The text stays as the user wrote it, with the separate accent; the composed form is found
    // only in the parsed shortcut.
    EXPECT_EQ(claimed[1].keys, "alt+e\u0301");
    // Guards the next line, which reads through this pointer.
    ASSERT_NE(claimed[1].hotKey.target.asCharacter(), nullptr);
    EXPECT_EQ(claimed[1].hotKey.target.asCharacter()->text, "\u00e9");
    EXPECT_EQ(claimed[1].hotKey.modifiers, ModifierMask::option);
    EXPECT_EQ(claimed[2].keys, "ctrl+cmd+up");
}

// ---- layouts' keys ----

TEST_F(HotKeyManagerTest, LayoutKeysRunTheirLayoutAfterTheShortcutsAndAShortcutOfTheSameKeysWins) {
    // Each layout tries one rule: "writing" has the shortcut's keys in another spelling and loses
    // to it, "coding" has keys of its own, "menu only" has none and is skipped without a log line,
    // "broken" is logged, and "again" repeats the keys of "coding" and loses to it as the earlier
    // one.
    manager.registerAll(bindings({"ctrl+alt+1"}), {{"writing", "Alt+Ctrl+1"},
                                                    {"coding", "ctrl+alt+2"},
                                                    {"menu only", ""},
                                                    {"broken", "ctrl+alt+nothing"},
                                                    {"again", "ctrl+alt+2"}});

    EXPECT_EQ(press(characterEvent(F::control | F::option, "2")), KeyDisposition::swallow);
    EXPECT_EQ(press(characterEvent(F::control | F::option, "1")), KeyDisposition::swallow);
    EXPECT_EQ(layoutsRun, std::vector<std::string>{"coding"});
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].keys, "ctrl+alt+1");
    EXPECT_EQ(tap.client->claimedBy(characterEvent(F::control | F::option, "2")),
              std::optional<std::string_view>("ctrl+alt+2"));

    // Desktops that bind whole shortcuts get the layouts' keys after the shortcuts, as they match.
    std::vector<std::string_view> claimed;
    for (const ClaimedShortcut& c : tap.client->claimedShortcuts()) claimed.push_back(c.keys);
    // Layouts that can never run from the keyboard, "writing" and "again", are still among the
    // claims, each with the text it was written with.
    EXPECT_EQ(claimed, (std::vector<std::string_view>{"ctrl+alt+1", "Alt+Ctrl+1", "ctrl+alt+2", "ctrl+alt+2"}));
    EXPECT_EQ(log, std::vector<std::string>{"qorl: could not parse the keys 'ctrl+alt+nothing' of layout 'broken', "
                                            "skipping\n"});
}

TEST_F(HotKeyManagerTest, LayoutKeysHeldElsewhereAreListedLikeShortcuts) {
    manager.registerAll({}, {{"coding", "ctrl+alt+2"}});
    // The tap reports by text alone, so the keys of a layout and those of a shortcut go through
    // the same path.
    tap.client->shortcutUnavailable("ctrl+alt+2");
    EXPECT_EQ(manager.unavailableShortcuts(), std::vector<std::string>{"ctrl+alt+2"});
}

TEST_F(HotKeyManagerTest, SuspendedLetsEveryKeyThroughAndStillReenablesTheTap) {
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    const KeyEvent shortcut = keyCodeEvent(ctrlCmd, KeyCode::upArrow);

    manager.setSuspended(true);
    EXPECT_TRUE(manager.isSuspended());
    // The tap is told about the suspension, so that one which grabs keys in advance can ask again
    // and find the claims empty.
    EXPECT_EQ(tap.claimsChanged, 1);
    EXPECT_EQ(press(shortcut), KeyDisposition::pass);
    EXPECT_EQ(tap.client->claimedBy(shortcut), std::nullopt);
    EXPECT_TRUE(tap.client->claimedShortcuts().empty());
    // The tap must be enabled again even while suspended; otherwise it would stay off and the
    // shortcuts would not work after resuming.
    EXPECT_EQ(manager.handle(KeyTapEventType::tapDisabled, {}), KeyDisposition::pass);
    EXPECT_EQ(tap.enabled, 1);
    EXPECT_TRUE(fired.empty());

    manager.setSuspended(false);
    EXPECT_EQ(tap.claimsChanged, 2);
    // The bindings were kept during the suspension, so no new registration is needed.
    EXPECT_EQ(press(shortcut), KeyDisposition::swallow);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(HotKeyManagerTest, KeyUpPasses) {
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    EXPECT_EQ(manager.handle(KeyTapEventType::keyUp, keyCodeEvent(ctrlCmd, KeyCode::upArrow)), KeyDisposition::pass);
    EXPECT_TRUE(fired.empty());
}

TEST_F(HotKeyManagerTest, HandlerThatRegistersAnewDoesNotPullTheBindingAway) {
    // Declared before it is filled, because the handler calls back into the manager through this
    // variable.
    std::unique_ptr<HotKeyManager> reentrant;
    std::string seen;
    reentrant = std::make_unique<HotKeyManager>(
        [&](const ShortcutBinding& b) {
            // Replaces the manager's list in the middle of the call. The binding passed to the
            // handler must stay valid until the handler returns.
            reentrant->registerAll({});
            seen = b.keys;  // read after the list it came from was replaced
        },
        noKeyTaps("no desktop"), loop, [](std::string_view) {});
    reentrant->registerAll(bindings({"ctrl+cmd+up"}));

    // There is no tap here; handling an event directly works without one.
    EXPECT_EQ(reentrant->handle(KeyTapEventType::keyDown, keyCodeEvent(ctrlCmd, KeyCode::upArrow)),
              KeyDisposition::swallow);
    EXPECT_EQ(seen, "ctrl+cmd+up");
}

TEST_F(HotKeyManagerTest, FailedTapIsRetriedWithOneLinePerRunOfFailures) {
    // Early enough to affect the first attempt, since the manager makes no tap until bindings are
    // registered.
    tapAvailable = false;
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    // The factory's reason, which names the desktop's door that is closed, is the line.
    EXPECT_EQ(log, std::vector<std::string>{"qorl: " + refusal + "\n"});
    ASSERT_EQ(loop.liveTimers().size(), 1u);
    EXPECT_EQ(loop.liveTimers()[0]->interval, std::chrono::milliseconds(2000));

    // Two more failed attempts, one from the timer and one from a registration. Neither adds a log
    // line or a second timer.
    loop.fireTimers();
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(loop.liveTimers().size(), 1u);
    EXPECT_EQ(tap.created, 0);

    tapAvailable = true;
    loop.fireTimers();
    EXPECT_EQ(tap.created, 1);
    // Success ends the retry timer and is not logged. The shortcuts registered during the failures
    // work at once.
    EXPECT_TRUE(loop.liveTimers().empty());
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(press(keyCodeEvent(ctrlCmd, KeyCode::upArrow)), KeyDisposition::swallow);
}

TEST_F(HotKeyManagerTest, LostTapIsReplacedThroughTheRetry) {
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    tapAvailable = false;

    // A real tap would make this call from its own code, so destroying it right here would pull
    // the object away under its running function. The manager waits for the timer instead.
    tap.client->tapLost("the extension was turned off; the shortcuts come back when it is on again");
    EXPECT_EQ(tap.destroyed, 0);  // not inside its own call
    // The tap's reason for its loss; the retries that fail after it belong to the same run.
    EXPECT_EQ(log, std::vector<std::string>{"qorl: the extension was turned off; the shortcuts come back when it is on again\n"});
    ASSERT_EQ(loop.liveTimers().size(), 1u);

    loop.fireTimers();
    // The first retry drops the lost tap even though no replacement can be made yet.
    EXPECT_EQ(tap.destroyed, 1);
    EXPECT_EQ(log.size(), 1u);

    tapAvailable = true;
    loop.fireTimers();
    EXPECT_EQ(tap.created, 2);
    EXPECT_TRUE(loop.liveTimers().empty());
    EXPECT_EQ(press(keyCodeEvent(ctrlCmd, KeyCode::upArrow)), KeyDisposition::swallow);

    // A second loss is a new run of failures, with its own line.
    tap.client->tapLost("the compositor's socket closed");
    // The successful retry in between closed the first run, so this loss is logged again.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "qorl: the compositor's socket closed\n");
}

TEST_F(HotKeyManagerTest, ALostTapAskedForBeforeTheRetryIsMadeAtOnce) {
    manager.registerAll(bindings({"ctrl+cmd+up"}));
    tapAvailable = false;
    tap.client->tapLost("gone");

    tapAvailable = true;
    // Replaces the lost tap without waiting for the timer: the old one is destroyed, a second one
    // is made, and the pending retry is cancelled.
    manager.startTapIfNeeded();
    EXPECT_EQ(tap.created, 2);
    EXPECT_EQ(tap.destroyed, 1);
    EXPECT_TRUE(loop.liveTimers().empty());
    EXPECT_EQ(press(keyCodeEvent(ctrlCmd, KeyCode::upArrow)), KeyDisposition::swallow);
}

TEST_F(HotKeyManagerTest, LogLinesQuoteABoundedPrefixOfLongKeys) {
    const std::string huge = "ctrl+" + std::string(1 << 20, 'x');
    manager.registerAll(bindings({huge.c_str()}));
    // This text was skipped at registration, yet the report is still logged, and with the same
    // shortening.
    tap.client->shortcutUnavailable(huge);
    // The quoted part is cut to 80 characters, 5 for "ctrl+" and 75 of the x, followed by an
    // ellipsis. Without the cut each line would carry over a million characters.
    const std::string quoted = "ctrl+" + std::string(75, 'x') + "\u2026";
    EXPECT_EQ(log, (std::vector<std::string>{
                       "qorl: could not parse shortcut '" + quoted + "', skipping\n",
                       "qorl: could not take the shortcut '" + quoted + "': another program already uses it\n"}));
}

TEST_F(HotKeyManagerTest, UnavailableShortcutIsLoggedOncePerRegistration) {
    manager.registerAll(bindings({"ctrl+cmd+u"}));
    tap.client->shortcutUnavailable("ctrl+cmd+u");
    tap.client->shortcutUnavailable("ctrl+cmd+u");
    EXPECT_EQ(log, std::vector<std::string>{
                       "qorl: could not take the shortcut 'ctrl+cmd+u': another program already uses it\n"});

    // A new registration forgets what was reported before, so the same shortcut is logged once
    // more.
    manager.registerAll(bindings({"ctrl+cmd+u"}));
    tap.client->shortcutUnavailable("ctrl+cmd+u");
    EXPECT_EQ(log.size(), 2u);
}

// The list of unavailable shortcuts is what the tray menu's notice names.
TEST_F(HotKeyManagerTest, UnavailableShortcutsAreListedAndTriedAgainSlowlyUntilTakenAndTheTakingIsLoggedOnce) {
    using List = std::vector<std::string>;
    manager.registerAll(bindings({"ctrl+cmd+u", "ctrl+cmd+i"}));
    EXPECT_TRUE(loop.liveTimers().empty()) << "no timer while every shortcut is taken";
    tap.client->shortcutUnavailable("ctrl+cmd+u");
    tap.client->shortcutUnavailable("ctrl+cmd+i");
    // Listed in the order in which the tap reported them.
    EXPECT_EQ(manager.unavailableShortcuts(), (List{"ctrl+cmd+u", "ctrl+cmd+i"}));
    ASSERT_EQ(loop.liveTimers().size(), 1u);
    EXPECT_EQ(loop.liveTimers()[0]->interval, HotKeyManager::unavailableRetryInterval);
    loop.fireTimers();
    // The timer does not make a new tap; it asks the existing one to try the missing shortcuts
    // again.
    EXPECT_EQ(tap.retries, 1);

    tap.client->shortcutAvailable("ctrl+cmd+u");
    // The second report finds the shortcut no longer missing and changes nothing, not even the
    // log.
    tap.client->shortcutAvailable("ctrl+cmd+u");
    EXPECT_EQ(log.back(), "qorl: took the shortcut 'ctrl+cmd+u' now that no other program uses it\n");
    // Two lines for the refusals and one for the shortcut taken.
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(loop.liveTimers().size(), 1u) << "one shortcut is still held elsewhere";
    EXPECT_EQ(manager.unavailableShortcuts(), List{"ctrl+cmd+i"});
    tap.client->shortcutAvailable("ctrl+cmd+i");
    // The timer ends with the last missing shortcut, so nothing wakes the program when there is
    // nothing to retry.
    EXPECT_TRUE(loop.liveTimers().empty());
    EXPECT_EQ(log.size(), 4u);
    EXPECT_TRUE(manager.unavailableShortcuts().empty());

    // Taken again later, it is reported afresh; new shortcuts start with none held elsewhere.
    tap.client->shortcutUnavailable("ctrl+cmd+u");
    EXPECT_EQ(log.size(), 5u);
    manager.registerAll(bindings({"ctrl+cmd+u"}));
    // The shortcut missing before is cleared by the registration, and the tap has to report it
    // anew if it is still held.
    EXPECT_TRUE(manager.unavailableShortcuts().empty());
}

// Each manager lives in a block of its own, so its destruction can be observed through the record
// and the run loop, which outlive it.
TEST(HotKeyManagerTeardown, RemovesTheTapAndTheTimer) {
    FakeRunLoop loop;
    TapRecord record;
    {
        HotKeyManager manager([](const ShortcutBinding&) {},
                              [&](KeyTapClient&) -> KeyTapMade { return std::unique_ptr<KeyTap>(std::make_unique<FakeTap>(record)); },
                              loop, [](std::string_view) {});
        manager.registerAll({});
        // A tap is made even for an empty list of bindings.
        EXPECT_EQ(record.created, 1);
    }
    EXPECT_EQ(record.destroyed, 1);

    {
        HotKeyManager manager([](const ShortcutBinding&) {}, noKeyTaps("no desktop"),
                              loop, [](std::string_view) {});
        manager.registerAll({});
        // With no tap to be had, the manager owns a retry timer instead; leaving the block must
        // cancel it, or it would later call into a destroyed manager.
        EXPECT_EQ(loop.liveTimers().size(), 1u);
    }
    EXPECT_TRUE(loop.liveTimers().empty());
}

// Registering may allocate, but the path of each key press may not. The manager is driven without
// a tap, and its callbacks just count, so whatever is counted comes from the handling itself.
TEST(HotKeyManagerKeyPress, AllocatesNothing) {
    FakeRunLoop loop;
    int fired = 0;
    HotKeyManager manager([&](const ShortcutBinding&) { ++fired; }, noKeyTaps("no desktop"),
                          loop, [](std::string_view) {}, [&](const Layout&) { ++fired; });
    manager.registerAll(bindings({"ctrl+cmd+left", "ctrl+cmd+u", "ctrl+\xc3\xa9", "ctrl+cmd+up"}),
                        {{"coding", "ctrl+alt+2", {{"editor", Action::half(Action::Side::left)}}}});

    // Read after the registration and compared only after the last press, so neither the setup nor
    // the test macros add to the difference.
    const std::size_t before = allocations::count();
    manager.handle(KeyTapEventType::keyDown, keyCodeEvent(ctrlCmd, KeyCode::upArrow));
    manager.handle(KeyTapEventType::keyDown, characterEvent(F::control, "\xc3\xa9"));
    // Matches nothing, so the search through all bindings and layouts is measured too.
    manager.handle(KeyTapEventType::keyDown, characterEvent(ctrlCmd, "x"));
    manager.handle(KeyTapEventType::keyDown, characterEvent(F::control | F::option, "2"));
    manager.setSuspended(true);
    manager.handle(KeyTapEventType::keyDown, characterEvent(ctrlCmd, "u"));
    const std::size_t after = allocations::count();

    EXPECT_EQ(after - before, 0u);
    // The arrow, the accented character and the layout's key fire. The unmatched x and the press
    // during the suspension do not.
    EXPECT_EQ(fired, 3);
}

// Tests depend on this: they can change tapAvailable after the fixture is built and still affect
// the first attempt.
TEST_F(HotKeyManagerTest, CreatingTheManagerCreatesNoTap) {
    EXPECT_EQ(tap.created, 0);
    EXPECT_TRUE(loop.liveTimers().empty());
}

}  // namespace
}  // namespace qorl
