// App rules and layouts against an in-memory desktop: which windows are placed, where, and what is logged.
#include "actions/AppPlacer.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "platform/fake/FakeWindowSystem.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl {
namespace {

// Timers that fire only when the test says so.
class FakeRunLoop final : public RunLoop {
public:
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> onFire;
    };

    std::unique_ptr<RunLoopRegistration> watchReadable(int, std::function<void()>) override {
        ADD_FAILURE() << "the placer watches no descriptor";
        return nullptr;
    }
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds interval,
                                                     std::function<void()> onFire) override {
        auto timer = std::make_shared<Timer>(Timer{interval, std::move(onFire)});
        timers_.push_back(timer);
        return std::make_unique<Registration>(timer);
    }

    std::vector<std::shared_ptr<Timer>> liveTimers() {
        std::vector<std::shared_ptr<Timer>> live;
        for (const auto& weak : timers_) {
            if (auto timer = weak.lock()) live.push_back(timer);
        }
        return live;
    }

private:
    struct Registration final : RunLoopRegistration {
        explicit Registration(std::shared_ptr<Timer> t) : timer(std::move(t)) {}
        std::shared_ptr<Timer> timer;
    };
    std::vector<std::weak_ptr<Timer>> timers_;
};

class FakeLauncher final : public AppLauncher {
public:
    std::optional<std::string> launch(std::string_view appId) override {
        launched.emplace_back(appId);
        return failure;
    }
    std::vector<std::string> launched;
    std::optional<std::string> failure;
};

using Side = Action::Side;
using Third = Action::ThirdPosition;

// Two 1000 x 800 displays side by side, the right one listed first.
const Frame kLeft{0, 0, 1000, 800};
const Frame kRight{1000, 0, 1000, 800};
const Frame kOpened{100, 100, 300, 200};

class AppPlacerTest : public ::testing::Test {
protected:
    AppPlacerTest() { desktop.screenList = {{kRight, kRight}, {kLeft, kLeft}}; }

    Frame frameOf(WindowRef w) { return desktop.windowList.at(w.id).frame; }
    void configure(std::vector<AppPlace> apps) {
        QorlConfig config;
        config.apps = std::move(apps);
        placer.configure(config);
    }

    FakeWindowSystem desktop;
    ActionDispatcher dispatcher{desktop};
    FakeLauncher launcher;
    FakeRunLoop loop;
    std::vector<std::string> log;
    AppPlacer placer{desktop, dispatcher, launcher, loop, [this](std::string_view line) { log.emplace_back(line); }};
};

// ---- app rules ----

TEST_F(AppPlacerTest, ANewWindowOfAnAppWithARuleIsPlacedOnItsDisplayAndOthersAreLeftAlone) {
    configure({{"org.example.Chat.desktop", Action::third(Third::first)},
               {"Browser", Action::fullscreen(), 2}});

    const WindowRef chat = desktop.openWindow({1100, 100, 300, 200}, "org.example.chat");
    const WindowRef browser = desktop.openWindow(kOpened, "browser");
    const WindowRef editor = desktop.openWindow(kOpened, "editor");
    const WindowRef unnamed = desktop.openWindow(kOpened, "");

    EXPECT_EQ(frameOf(chat), (Frame{1000, 0, 1000.0 / 3, 800})) << "on the display it opened on";
    EXPECT_EQ(frameOf(browser), kRight);
    EXPECT_EQ(frameOf(editor), kOpened);
    EXPECT_EQ(frameOf(unnamed), kOpened);
    EXPECT_EQ(desktop.moves.size(), 2u);
    EXPECT_TRUE(log.empty());
}

TEST_F(AppPlacerTest, DialogsTransientAndFixedSizeWindowsAreLeftAlone) {
    configure({{"chat", Action::half(Side::left)}});
    const WindowRef dialog = desktop.openWindow(kOpened, "chat", /*placeable=*/false);
    EXPECT_EQ(frameOf(dialog), kOpened);
    EXPECT_TRUE(desktop.moves.empty());
}

TEST_F(AppPlacerTest, TheFirstRuleOfAnAppWinsAndAReloadCountsFromTheNextWindow) {
    configure({{"chat", Action::half(Side::left)}, {"CHAT", Action::half(Side::right)}});
    const WindowRef first = desktop.openWindow(kOpened, "chat");
    EXPECT_EQ(frameOf(first), (Frame{0, 0, 500, 800}));

    configure({});
    const WindowRef second = desktop.openWindow(kOpened, "chat");
    EXPECT_EQ(frameOf(second), kOpened);
    EXPECT_EQ(frameOf(first), (Frame{0, 0, 500, 800})) << "placed windows stay";
}

TEST_F(AppPlacerTest, RestoreAfterARulePutsTheWindowWhereItAppeared) {
    configure({{"chat", Action::half(Side::left), 2}});
    const WindowRef chat = desktop.openWindow(kOpened, "chat");
    EXPECT_EQ(frameOf(chat), (Frame{1000, 0, 500, 800}));
    dispatcher.handle({"ctrl+alt+z", Action::restore()});
    EXPECT_EQ(frameOf(chat), kOpened);
}

// Folding is full Unicode case folding of composed text, as the README promises, not ASCII lowercasing.
TEST_F(AppPlacerTest, RulesMatchAppIdsThatDifferOnlyInCaseOrComposition) {
    configure({{"\u00c9diteur", Action::half(Side::left)}, {"STRASSE.desktop", Action::half(Side::right)}});

    const WindowRef lower = desktop.openWindow(kOpened, "\u00e9diteur");
    const WindowRef decomposed = desktop.openWindow(kOpened, "E\u0301DITEUR");
    const WindowRef sharpS = desktop.openWindow(kOpened, "stra\u00dfe");
    const WindowRef unaccented = desktop.openWindow(kOpened, "editeur");

    EXPECT_EQ(frameOf(lower), (Frame{0, 0, 500, 800}));
    EXPECT_EQ(frameOf(decomposed), (Frame{0, 0, 500, 800}));
    EXPECT_EQ(frameOf(sharpS), (Frame{500, 0, 500, 800}));
    EXPECT_EQ(frameOf(unaccented), kOpened);
}

TEST_F(AppPlacerTest, LayoutPlacesMatchAppIdsThatDifferOnlyInCaseWhetherConfiguredOrNot) {
    const WindowRef editor = desktop.openWindow(kOpened, "\u00e9diteur");
    const WindowRef street = desktop.openWindow(kOpened, "stra\u00dfe");
    QorlConfig config;
    config.layouts = {{"coding", "", {{"\u00c9DITEUR", Action::half(Side::left)}}}};
    placer.configure(config);

    placer.runLayout(config.layouts[0]);
    placer.runLayout({"other", "", {{"STRASSE", Action::half(Side::right)}}});

    EXPECT_EQ(frameOf(editor), (Frame{0, 0, 500, 800}));
    EXPECT_EQ(frameOf(street), (Frame{500, 0, 500, 800}));
    EXPECT_TRUE(log.empty());
}

TEST(AppPlacerLifetime, AWindowAfterThePlacerIsGoneMovesNothing) {
    FakeWindowSystem desktop;
    desktop.screenList = {{kLeft, kLeft}};
    ActionDispatcher dispatcher{desktop};
    FakeLauncher launcher;
    FakeRunLoop loop;
    {
        AppPlacer placer{desktop, dispatcher, launcher, loop, [](std::string_view) {}};
        QorlConfig config;
        config.apps = {{"chat", Action::fullscreen()}};
        placer.configure(config);
    }
    desktop.openWindow(kOpened, "chat");
    EXPECT_TRUE(desktop.moves.empty());
}

// ---- layouts ----

TEST_F(AppPlacerTest, ALayoutPlacesTheMostRecentWindowOfEachAppWithOneMoveEach) {
    const WindowRef olderEditor = desktop.openWindow(kOpened, "editor");
    const WindowRef terminal = desktop.openWindow(kOpened, "org.example.Terminal");
    const WindowRef browser = desktop.openWindow(kOpened, "browser");
    const WindowRef editor = desktop.openWindow(kOpened, "editor");
    desktop.focus(browser);

    placer.runLayout({"coding", "ctrl+alt+1",
                      {{"editor", Action::twoThirds(Third::first)},
                       {"org.example.terminal.desktop", Action::third(Third::last)},
                       {"browser", Action::fullscreen(), 2}}});

    EXPECT_EQ(frameOf(editor), (Frame{0, 0, 2000.0 / 3, 800}));
    EXPECT_EQ(frameOf(terminal), (Frame{2000.0 / 3, 0, 1000.0 / 3, 800}));
    EXPECT_EQ(frameOf(browser), kRight);
    EXPECT_EQ(frameOf(olderEditor), kOpened);
    EXPECT_EQ(desktop.moves.size(), 3u);
    EXPECT_EQ(desktop.focused, browser) << "the focus stays";
    EXPECT_TRUE(log.empty());
}

TEST_F(AppPlacerTest, AnAppListedTwiceTakesItsTwoMostRecentPlaceableWindows) {
    const WindowRef oldest = desktop.openWindow(kOpened, "terminal");
    const WindowRef older = desktop.openWindow(kOpened, "terminal");
    const WindowRef recent = desktop.openWindow(kOpened, "terminal");
    const WindowRef dialog = desktop.openWindow(kOpened, "terminal", /*placeable=*/false);

    placer.runLayout({"two", "", {{"terminal", Action::half(Side::left)}, {"terminal", Action::half(Side::right)}}});

    EXPECT_EQ(frameOf(recent), (Frame{0, 0, 500, 800}));
    EXPECT_EQ(frameOf(older), (Frame{500, 0, 500, 800}));
    EXPECT_EQ(frameOf(oldest), kOpened);
    EXPECT_EQ(frameOf(dialog), kOpened);
}

TEST_F(AppPlacerTest, AppsWithNoWindowAreSkippedAndNamedInOneLine) {
    const WindowRef editor = desktop.openWindow(kOpened, "editor");
    placer.runLayout({"coding", "",
                      {{"Chat", Action::half(Side::left)},
                       {"editor", Action::half(Side::right)},
                       {"mail", Action::fullscreen()},
                       {"editor", Action::fullscreen()}}});

    EXPECT_EQ(frameOf(editor), (Frame{500, 0, 500, 800}));
    EXPECT_EQ(log, std::vector<std::string>{
                       "qorl: layout 'coding': no window of 'Chat', 'mail', 'editor' is open, so their places were "
                       "skipped\n"});
    EXPECT_TRUE(launcher.launched.empty());
}

TEST_F(AppPlacerTest, ALayoutRunTwiceLeavesTheWindowsWhereTheyAre) {
    const WindowRef editor = desktop.openWindow(kOpened, "editor");
    QorlConfig config;
    config.acrossDisplays = true;
    placer.configure(config);
    const Layout layout{"coding", "", {{"editor", Action::half(Side::left), 1}}};
    placer.runLayout(layout);
    placer.runLayout(layout);
    EXPECT_EQ(frameOf(editor), (Frame{0, 0, 500, 800}));

    desktop.focus(editor);
    dispatcher.handle({"ctrl+alt+z", Action::restore()});
    EXPECT_EQ(frameOf(editor), kOpened) << "restore goes back to before the layout";
}

// ---- starting apps ----

TEST_F(AppPlacerTest, AStartedAppsFirstWindowTakesTheLayoutsPlaceInsteadOfItsRule) {
    configure({{"mail", Action::half(Side::right)}});
    placer.runLayout({"morning", "", {{"Mail", Action::half(Side::left), 2, true}}});
    EXPECT_EQ(launcher.launched, std::vector<std::string>{"Mail"});
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(loop.liveTimers().size(), 1u);
    EXPECT_EQ(loop.liveTimers()[0]->interval, AppPlacer::launchWait);

    const WindowRef splash = desktop.openWindow(kOpened, "mail", /*placeable=*/false);
    const WindowRef first = desktop.openWindow(kOpened, "mail");
    const WindowRef second = desktop.openWindow(kOpened, "mail");

    EXPECT_EQ(frameOf(splash), kOpened);
    EXPECT_EQ(frameOf(first), (Frame{1000, 0, 500, 800}));
    EXPECT_EQ(frameOf(second), (Frame{500, 0, 500, 800})) << "later windows follow the rule";
    EXPECT_TRUE(loop.liveTimers().empty());
}

TEST_F(AppPlacerTest, AStartedAppWithoutAWindowIsForgottenAfterTheWaitWithALine) {
    placer.runLayout({"morning", "", {{"mail", Action::half(Side::left), std::nullopt, true}}});
    ASSERT_EQ(loop.liveTimers().size(), 1u);
    loop.liveTimers()[0]->onFire();

    EXPECT_EQ(log, std::vector<std::string>{"qorl: layout 'morning': 'mail' was started, but no window of it appeared "
                                            "within 30 s, so it is no longer waited for\n"});
    EXPECT_TRUE(loop.liveTimers().empty());
    const WindowRef late = desktop.openWindow(kOpened, "mail");
    EXPECT_EQ(frameOf(late), kOpened);
}

TEST_F(AppPlacerTest, PressedAgainWhileItsAppStartsItStartsNoSecondCopyAndThePlaceLastPressedWins) {
    const Layout morning{"morning", "", {{"mail", Action::half(Side::left), std::nullopt, true}}};
    const Layout evening{"evening", "", {{"Mail", Action::half(Side::right), 2, true}}};
    for (int press = 0; press < 20; ++press) placer.runLayout(morning);
    placer.runLayout(evening);

    EXPECT_EQ(launcher.launched, std::vector<std::string>{"mail"});
    ASSERT_EQ(loop.liveTimers().size(), 1u) << "one wait, from the start";
    const WindowRef mail = desktop.openWindow(kOpened, "mail");
    EXPECT_EQ(frameOf(mail), (Frame{1500, 0, 500, 800})) << "the evening's place, on display 2";
    EXPECT_TRUE(loop.liveTimers().empty());

    const WindowRef later = desktop.openWindow(kOpened, "mail");
    EXPECT_EQ(frameOf(later), kOpened) << "no place is left waiting";
    EXPECT_TRUE(log.empty());
}

TEST_F(AppPlacerTest, AnAppListedTwiceIsStartedTwiceOnceAndItsWindowsTakeThePlacesInOrder) {
    const Layout two{"two", "", {{"terminal", Action::half(Side::left), std::nullopt, true},
                                 {"terminal", Action::half(Side::right), std::nullopt, true}}};
    placer.runLayout(two);
    placer.runLayout(two);
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{"terminal", "terminal"}));

    const WindowRef first = desktop.openWindow(kOpened, "terminal");
    placer.runLayout(two);
    EXPECT_EQ(launcher.launched.size(), 2u) << "one window open and one start waiting cover both places";
    const WindowRef second = desktop.openWindow(kOpened, "terminal");
    EXPECT_EQ(frameOf(first), (Frame{0, 0, 500, 800}));
    EXPECT_EQ(frameOf(second), (Frame{500, 0, 500, 800}));
}

TEST_F(AppPlacerTest, AStartNoLongerWaitedForIsMadeAgainByTheNextPress) {
    const Layout morning{"morning", "", {{"mail", Action::half(Side::left), std::nullopt, true}}};
    placer.runLayout(morning);
    ASSERT_EQ(loop.liveTimers().size(), 1u);
    loop.liveTimers()[0]->onFire();
    placer.runLayout(morning);
    EXPECT_EQ(launcher.launched, (std::vector<std::string>{"mail", "mail"}));
    EXPECT_EQ(loop.liveTimers().size(), 1u);
}

TEST_F(AppPlacerTest, AnAppThatCannotBeStartedIsLoggedWithTheReason) {
    launcher.failure = "no desktop entry 'mail.desktop' was found; write the app id as `qorl windows` shows it";
    placer.runLayout({"morning", "", {{"mail", Action::half(Side::left), std::nullopt, true}}});
    EXPECT_EQ(log, std::vector<std::string>{"qorl: layout 'morning': could not start 'mail': " + *launcher.failure +
                                            "\n"});
    EXPECT_TRUE(loop.liveTimers().empty());
}

TEST_F(AppPlacerTest, ARunningAppIsNotStartedAgain) {
    desktop.openWindow(kOpened, "mail");
    placer.runLayout({"morning", "", {{"mail", Action::half(Side::left), std::nullopt, true}}});
    EXPECT_TRUE(launcher.launched.empty());
}

}  // namespace
}  // namespace qorl
