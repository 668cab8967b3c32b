// The KWin backend's parts without KWin: KDE's key names, the script made from its template, the reading
// of the script's reports, and the windows of a press under the real dispatcher.
#include "platform/kwin/KWinKeys.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "platform/kwin/KWinScript.hpp"
#include "platform/kwin/KWinWindowSystem.hpp"

#include "actions/ActionDispatcher.hpp"
#include "keys/HotKeyStringParser.hpp"
#include "platform/PollRunLoop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qorl {

namespace kwin {
namespace {

using namespace std::chrono_literals;

struct KeysCase {
    const char* shortcut;
    const char* kde;
};

class KdeKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(KdeKeys, NameModifiersInKdesOrderAndKeysAsKdeDoes) {
    const auto parsed = HotKeyStringParser::parse(GetParam().shortcut);
    ASSERT_TRUE(parsed);
    const auto keys = kdeKeys(*parsed);
    ASSERT_TRUE(keys) << keys.error();
    EXPECT_EQ(*keys, GetParam().kde);
}

INSTANTIATE_TEST_SUITE_P(Shortcuts, KdeKeys,
                         ::testing::Values(KeysCase{"ctrl+cmd+left", "Meta+Ctrl+Left"},
                                           KeysCase{"shift+alt+ctrl+cmd+up", "Meta+Ctrl+Alt+Shift+Up"},
                                           KeysCase{"cmd+u", "Meta+U"}, KeysCase{"alt+,", "Alt+,"},
                                           KeysCase{"ctrl+cmd+\xc3\xa9", "Meta+Ctrl+\xc3\xa9"}));

TEST(KWinScriptText, WritesEveryValueInAsAJsonLiteralSoNoTextCanBreakOut) {
    const std::string hostile = "x\"}]; callDBus(\"evil\"); //\n\u2028";
    const std::string script = kwinScript(":1.42", {{"Quoril: ctrl+cmd+left", hostile, "Meta+Ctrl+Left"}});

    EXPECT_NE(script.find(R"(service: ":1.42")"), std::string::npos);
    EXPECT_NE(script.find(R"("keys":"Meta+Ctrl+Left")"), std::string::npos);
    EXPECT_NE(script.find(R"("text":"x\"}]; callDBus(\"evil\"); //\n\u2028")"), std::string::npos);
    EXPECT_NE(script.find(R"(oneShot: "")"), std::string::npos);
    for (const char* placeholder : {"QORL_SERVICE", "QORL_SHORTCUTS", "QORL_ONE_SHOT"}) {
        EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
    }
    EXPECT_NE(kwinScript(":1.42", {}, "quoril-once-3").find(R"(oneShot: "quoril-once-3")"), std::string::npos);
}

TEST(KWinPressReading, ReadsTheWindowAndEveryScreenWithItsWorkArea) {
    const auto context = readPressContext(R"({"window":{"id":"{a-b}","frame":{"x":10,"y":20,"width":300,"height":200},
        "minimum":null,"fullScreen":true},
        "screens":[{"frame":{"x":0,"y":0,"width":1280,"height":800},"workArea":{"x":0,"y":0,"width":1280,"height":756}},
                   {"frame":{"x":1280,"y":0,"width":1024,"height":768},"workArea":{"x":1280,"y":0,"width":1024,"height":768}}]})");
    ASSERT_TRUE(context) << context.error();
    ASSERT_TRUE(context->window);
    EXPECT_EQ(context->window->id, "{a-b}");
    EXPECT_EQ(context->window->frame, (Frame{10, 20, 300, 200}));
    EXPECT_TRUE(context->window->fullScreen);
    ASSERT_EQ(context->screens.size(), 2u);
    EXPECT_EQ(context->screens[0].visibleFrame, (Frame{0, 0, 1280, 756}));
    EXPECT_EQ(context->screens[1].frame, (Frame{1280, 0, 1024, 768}));

    const auto noWindow = readPressContext(R"({"window":null,"screens":[]})");
    ASSERT_TRUE(noWindow) << noWindow.error();
    EXPECT_FALSE(noWindow->window);
}

struct BadReport {
    const char* name;
    const char* json;
};

class KWinBadReport : public ::testing::TestWithParam<BadReport> {};

TEST_P(KWinBadReport, IsASentenceNeverACrash) {
    const auto context = readPressContext(GetParam().json);
    ASSERT_FALSE(context);
    EXPECT_FALSE(context.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reports, KWinBadReport,
    ::testing::Values(BadReport{"notJson", "{"}, BadReport{"notAnObject", "[]"}, BadReport{"noScreens", R"({"window":null})"},
                      BadReport{"windowWithoutId", R"({"window":{"frame":{"x":0,"y":0,"width":1,"height":1}},"screens":[]})"},
                      BadReport{"frameOfText", R"({"window":{"id":"w","frame":{"x":"0","y":0,"width":1,"height":1}},"screens":[]})"},
                      BadReport{"negativeSize", R"({"window":{"id":"w","frame":{"x":0,"y":0,"width":-1,"height":1}},"screens":[]})"},
                      BadReport{"screenWithoutWorkArea", R"({"window":null,"screens":[{"frame":{"x":0,"y":0,"width":1,"height":1}}]})"},
                      BadReport{"screenNotObject", R"({"window":null,"screens":[3]})"}),
    [](const auto& info) { return std::string(info.param.name); });

class KWinPress : public ::testing::Test {
protected:
    PressContext context(const Frame& window) {
        return PressContext{KWinWindow{"{window}", window, false},
                            {Screen{{0, 0, 1280, 800}, {0, 0, 1280, 756}}, Screen{{1280, 0, 1024, 768}, {1280, 0, 1024, 768}}}};
    }

    // One press: the dispatcher runs the action on what the script reported; the placement it leaves.
    std::optional<Placement> press(const Action& action, const Frame& window) {
        windows.beginPress(context(window));
        dispatcher.handle({"ctrl+cmd+x", action});
        return only(windows.endPress());
    }

    static std::optional<Placement> only(const std::vector<Placement>& placements) {
        EXPECT_LE(placements.size(), 1u);
        if (placements.empty()) return std::nullopt;
        return placements.front();
    }

    PollRunLoop loop;
    KWinWindowSystem windows{loop};
    ActionDispatcher dispatcher{windows};
};

TEST_F(KWinPress, AnActionPlacesTheWindowInTheWorkAreaAndRestoreReturnsItAfterTheReport) {
    const Frame start{100, 100, 400, 300};
    const auto left = press(Action::half(Action::Side::left), start);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->frame, (Frame{0, 0, 640, 756}));
    windows.placed(left->token, left->frame);

    const auto next = press(Action::nextScreen(), left->frame);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->frame.x, 1280);
    windows.placed(next->token, next->frame);

    const auto restored = press(Action::restore(), next->frame);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->frame, start);
}

TEST_F(KWinPress, NoWindowAsksNothingAndAMoveOutsideAPressIsAnsweredWithNothing) {
    windows.beginPress(PressContext{std::nullopt, {Screen{{0, 0, 1280, 800}, {0, 0, 1280, 800}}}});
    dispatcher.handle({"ctrl+cmd+x", Action::half(Action::Side::left)});
    EXPECT_TRUE(windows.endPress().empty());

    std::optional<std::optional<Frame>> answer;
    windows.setFrame(WindowRef{1}, Frame{0, 0, 10, 10}, [&](std::optional<Frame> taken) { answer = taken; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(KWinPress, AMoveTheScriptNeverReportsIsAnsweredWithWhatItAskedOnceTheBoundPasses) {
    windows.beginPress(context({100, 100, 400, 300}));
    const WindowRef window = *windows.focusedWindow();
    std::optional<std::optional<Frame>> answer;
    windows.setFrame(window, Frame{0.4, 0, 639.8, 756}, [&](std::optional<Frame> taken) { answer = taken; });
    const auto placement = only(windows.endPress());
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->id, "{window}");
    EXPECT_EQ(placement->frame, (Frame{0, 0, 640, 756}));
    EXPECT_FALSE(answer);

    // A report for another move changes nothing.
    windows.placed(placement->token + 1, Frame{1, 1, 1, 1});
    EXPECT_FALSE(answer);
    loop.runOnce(KWinWindowSystem::answerBound + 100ms);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Frame{0, 0, 640, 756}));
}

TEST_F(KWinPress, TheFrameAskedIsAnsweredAtOnceAndAnotherOnlyAtTheBoundAsTheLastReported) {
    const auto move = [&](std::optional<std::optional<Frame>>& answer) {
        windows.beginPress(context({100, 100, 400, 300}));
        windows.setFrame(*windows.focusedWindow(), Frame{0, 0, 640, 756},
                         [&](std::optional<Frame> taken) { answer = taken; });
        return windows.endPress().at(0);
    };
    std::optional<std::optional<Frame>> reachedAnswer;
    const Placement reached = move(reachedAnswer);
    windows.placed(reached.token, Frame{0, 0, 400, 300});  // moved, not yet resized
    EXPECT_FALSE(reachedAnswer);
    windows.placed(reached.token, Frame{0, 0, 640, 756});
    ASSERT_TRUE(reachedAnswer);
    EXPECT_EQ(*reachedAnswer, (Frame{0, 0, 640, 756}));

    // A window held to a minimum size never reaches the frame asked.
    std::optional<std::optional<Frame>> heldAnswer;
    const Placement held = move(heldAnswer);
    windows.placed(held.token, Frame{0, 0, 700, 756});
    EXPECT_FALSE(heldAnswer);
    loop.runOnce(KWinWindowSystem::answerBound + 100ms);
    ASSERT_TRUE(heldAnswer);
    EXPECT_EQ(*heldAnswer, (Frame{0, 0, 700, 756}));
}

TEST_F(KWinPress, AClosedWindowIsReportedGoneOnce) {
    windows.beginPress(context({100, 100, 400, 300}));
    const WindowRef window = *windows.focusedWindow();
    windows.endPress();
    std::vector<WindowRef> gone;
    const auto watch = windows.onWindowGone([&](WindowRef w) { gone.push_back(w); });
    windows.windowGone("{window}");
    windows.windowGone("{window}");
    windows.windowGone("{never seen}");
    EXPECT_EQ(gone, std::vector<WindowRef>{window});
}

TEST(KWinWindowReading, ReadsTheListWithAppIdsTitlesAndWhetherPlaceable) {
    const auto listed = readAppWindows(R"([{"id":"{a}","frame":{"x":0,"y":0,"width":400,"height":300},"appId":"org.kde.konsole",
        "title":"shell","placeable":true},{"id":"{b}","frame":{"x":5,"y":5,"width":200,"height":100},"appId":"","title":"",
        "placeable":false}])");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, (std::vector<KWinAppWindow>{{"{a}", {0, 0, 400, 300}, "org.kde.konsole", "shell", true},
                                                   {"{b}", {5, 5, 200, 100}, "", "", false}}));
    for (const char* bad : {"{}", "[3]", R"([{"id":"{a}"}])", R"([{"frame":{"x":0,"y":0,"width":1,"height":1}}])"}) {
        const auto read = readAppWindows(bad);
        EXPECT_FALSE(read) << bad;
        if (!read) {
            EXPECT_FALSE(read.error().empty());
        }
    }
    EXPECT_FALSE(readPressContext(R"({"window":null,"screens":[],"windows":{}})"));
}

// The script's reports between presses and a press's own list, as the app rules and layouts see them.
class KWinWindows : public ::testing::Test {
protected:
    static KWinAppWindow window(const std::string& id, const std::string& appId, bool placeable = true) {
        return KWinAppWindow{id, {100, 100, 400, 300}, appId, id + " title", placeable};
    }

    std::vector<std::string> appIds() {
        std::vector<std::string> ids;
        for (const WindowInfo& info : windows.windows()) ids.push_back(info.appId);
        return ids;
    }

    PressContext appearing(const KWinAppWindow& window, std::vector<KWinAppWindow> list) {
        return PressContext{KWinWindow{window.id, window.frame, false}, {Screen{{0, 0, 1280, 800}, {0, 0, 1280, 756}}}, std::move(list)};
    }

    PollRunLoop loop;
    KWinWindowSystem windows{loop};
};

TEST_F(KWinWindows, TheListFollowsTheFocusTheTitlesAndTheWindowsClosed) {
    windows.windowsListed({window("{a}", "a"), window("{b}", "b"), window("{c}", "c")});
    EXPECT_EQ(appIds(), (std::vector<std::string>{"a", "b", "c"}));
    windows.windowFocused("{c}");
    windows.windowFocused("{b}");
    EXPECT_EQ(appIds(), (std::vector<std::string>{"b", "c", "a"}));
    KWinAppWindow renamed = window("{c}", "c");
    renamed.title = "renamed";
    windows.windowChanged(renamed);
    EXPECT_EQ(windows.windows().at(1).title, "renamed");
    windows.windowGone("{b}");
    EXPECT_EQ(appIds(), (std::vector<std::string>{"c", "a"}));

    // A press lists every window again: the order seen so far stands, a window unseen comes after, one no
    // longer listed goes.
    windows.beginPress(appearing(window("{a}", "a"), {window("{d}", "d"), window("{a}", "a")}));
    windows.endPress();
    EXPECT_EQ(appIds(), (std::vector<std::string>{"a", "d"}));
}

TEST_F(KWinWindows, ANewWindowIsReportedOnceAndItAndOtherListedWindowsCanBeMovedInItsReport) {
    windows.windowsListed({window("{a}", "a")});
    windows.windowFocused("{n}");  // KWin activates a new window before the script reports it
    std::vector<WindowInfo> seen;
    const auto watch = windows.onWindowAppeared([&](const WindowInfo& info) {
        seen.push_back(info);
        windows.setFrame(info.window, Frame{0, 0, 640, 756}, {});
        windows.setFrame(windows.windows().at(1).window, Frame{640, 0, 640, 756}, {});
    });
    const KWinAppWindow fresh = window("{n}", "n");
    const auto placements = windows.windowAppeared(appearing(fresh, {fresh, window("{a}", "a")}));

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].appId, "n");
    EXPECT_TRUE(seen[0].placeable);
    EXPECT_EQ(appIds(), (std::vector<std::string>{"n", "a"}));
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].id, "{n}");
    EXPECT_EQ(placements[0].frame, (Frame{0, 0, 640, 756}));
    EXPECT_EQ(placements[1].id, "{a}");
    EXPECT_EQ(placements[1].frame, (Frame{640, 0, 640, 756}));

    // Outside a report no frame is known, and a move is answered with nothing.
    std::optional<std::optional<Frame>> answer;
    windows.setFrame(seen[0].window, Frame{0, 0, 10, 10}, [&](std::optional<Frame> taken) { answer = taken; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace kwin
}  // namespace qorl
