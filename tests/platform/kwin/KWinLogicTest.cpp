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
        return windows.endPress();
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
    EXPECT_FALSE(windows.endPress());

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
    const auto placement = windows.endPress();
    ASSERT_TRUE(placement);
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
        return *windows.endPress();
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

}  // namespace
}  // namespace kwin
}  // namespace qorl
