// Hyprland's replies as read: monitors as screens, windows, the version; the texts sent back; the keys' names.
#include "keys/HotKeyStringParser.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandKeyNames.hpp"
#include "platform/hyprland/HyprlandReplies.hpp"
#include "tests/platform/hyprland/FakeHyprland.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace qorl::hyprland {
namespace {

nlohmann::json data(const char* name) { return nlohmann::json::parse(qorl::testing::hyprlandData(name)); }

std::vector<Screen> screensOf(const nlohmann::json& monitors) {
    std::vector<Screen> screens;
    for (const Monitor& monitor : monitorsFrom(monitors)) screens.push_back(monitor.screen);
    return screens;
}

struct SizeCase {
    double width, height, scale;
    int transform;
    double logicalWidth, logicalHeight;
};

class LogicalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LogicalSize, TurnsThenScalesTheModesPixels) {
    const SizeCase& c = GetParam();
    const Frame size = logicalSize(c.width, c.height, c.scale, c.transform);
    EXPECT_EQ(size.width, c.logicalWidth);
    EXPECT_EQ(size.height, c.logicalHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, LogicalSize,
    ::testing::Values(SizeCase{2560, 1440, 1, 0, 2560, 1440}, SizeCase{2880, 1800, 2, 0, 1440, 900},
                      SizeCase{1920, 1080, 1.5, 0, 1280, 720}, SizeCase{1920, 1080, 1, 1, 1080, 1920},
                      SizeCase{1920, 1080, 1.5, 3, 720, 1280}, SizeCase{1920, 1080, 1, 2, 1920, 1080},
                      SizeCase{1920, 1080, 1, 5, 1080, 1920}, SizeCase{1920, 1080, 1, 6, 1920, 1080},
                      SizeCase{1920, 1080, 1, 7, 1080, 1920},
                      // 2256 / 1.333 is 1692.4…: Hyprland rounds to whole logical pixels
                      SizeCase{2256, 1504, 1.333, 0, 1692, 1128}));

TEST(HyprlandScreens, TwoMonitorsOneScaledByPositionWithTheirPanels) {
    const std::vector<Monitor> monitors = monitorsFrom(data("monitors-two-one-scaled.json"));
    ASSERT_EQ(monitors.size(), 2u);
    // DP-1 is second in the reply but first from the left.
    EXPECT_EQ(monitors[0].name, "DP-1");
    EXPECT_EQ(monitors[0].id, 1);
    EXPECT_EQ(monitors[1].name, "eDP-1");
    EXPECT_EQ(monitors[1].id, 0);
    const std::vector<Screen> screens = screensOf(data("monitors-two-one-scaled.json"));
    EXPECT_EQ(screens[0].frame, (Frame{0, 0, 2560, 1440}));
    EXPECT_EQ(screens[0].visibleFrame, (Frame{0, 30, 2560, 1410}));
    EXPECT_EQ(screens[1].frame, (Frame{2560, 0, 1440, 900}));
    EXPECT_EQ(screens[1].visibleFrame, (Frame{2560, 0, 1440, 900}));
}

struct HoldingCase {
    Frame frame;
    const char* monitor;  // nullptr: none
};

class MonitorHolding : public ::testing::TestWithParam<HoldingCase> {};

TEST_P(MonitorHolding, IsTheOneUnderTheCentreElseTheMostOverlapped) {
    const std::vector<Monitor> monitors = monitorsFrom(data("monitors-two-one-scaled.json"));
    const auto found = monitorHolding(monitors, GetParam().frame);
    if (GetParam().monitor == nullptr) {
        EXPECT_EQ(found, std::nullopt);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, GetParam().monitor);
    }
}

// DP-1 is 0,0 2560x1440 and eDP-1 2560,0 1440x900 (2880x1800 at scale 2).
INSTANTIATE_TEST_SUITE_P(
    Frames, MonitorHolding,
    ::testing::Values(HoldingCase{{0, 0, 1280, 1440}, "DP-1"}, HoldingCase{{2560, 0, 720, 900}, "eDP-1"},
                      // The centre on the edge between them belongs to the right one.
                      HoldingCase{{2000, 0, 1120, 100}, "eDP-1"},
                      // The centre below eDP-1, on neither: the one it overlaps most.
                      HoldingCase{{2500, 800, 1000, 400}, "eDP-1"}, HoldingCase{{-500, -500, 100, 100}, nullptr}));

TEST(HyprlandScreens, ARotatedScaledMonitorWithoutTheDisabledOneAndTheMirror) {
    const std::vector<Screen> screens = screensOf(data("monitors-rotated-disabled-mirror.json"));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Frame{0, 0, 720, 1280}));
    EXPECT_EQ(screens[0].visibleFrame, (Frame{40, 0, 680, 1280}));
}

TEST(HyprlandScreens, NothingReadableIsNoScreen) {
    EXPECT_TRUE(screensOf(nlohmann::json::object()).empty());
    EXPECT_TRUE(screensOf(nlohmann::json::parse(R"([{"name": "DP-1", "x": 0}])")).empty());
}

struct ClientCase {
    const char* file;
    bool floating;
    int fullscreen;
    Frame box;
};

class ActiveWindow : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ActiveWindow, ReadsItsBoxAndState) {
    const auto client = clientFrom(data(GetParam().file));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->address, 0x55d0c2a3b4e0u);
    EXPECT_EQ(client->box, GetParam().box);
    EXPECT_EQ(client->floating, GetParam().floating);
    EXPECT_EQ(client->fullscreen, GetParam().fullscreen);
    EXPECT_EQ(client->appId, "foot");
    EXPECT_EQ(client->title, "~ : fish");
}

INSTANTIATE_TEST_SUITE_P(States, ActiveWindow,
                         ::testing::Values(ClientCase{"activewindow-tiled.json", false, 0, {22, 52, 1258, 1366}},
                                           ClientCase{"activewindow-floating.json", true, 0, {300, 200, 800, 600}},
                                           ClientCase{"activewindow-fullscreen.json", false, 2, {0, 0, 2560, 1440}}));

TEST(ActiveWindowNone, AnEmptyObjectIsNoWindow) { EXPECT_FALSE(clientFrom(nlohmann::json::object())); }

TEST(HyprlandClients, MostRecentlyFocusedFirstThoseNeverFocusedLast) {
    const std::vector<Client> clients = clientsInFocusOrder(data("clients.json"));
    std::vector<std::uint64_t> order;
    for (const Client& c : clients) order.push_back(c.address);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0x55d0c2a3b4e0, 0x55d0c2c00020, 0x55d0c2b00010, 0x55d0c2d00030,
                                                 0x55d0c2e00040}));
    EXPECT_TRUE(clients[3].special);
    EXPECT_FALSE(clients[0].special);
    // A window whose class is empty is known by its initial class.
    EXPECT_EQ(clients.back().appId, "gimp");
    EXPECT_TRUE(clients[1].floating);
}

struct VersionCase {
    const char* text;
    std::optional<Version> version;
};

class HyprlandVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HyprlandVersion, ReadsTheNumbers) {
    EXPECT_EQ(versionFrom(nlohmann::json{{"version", GetParam().text}}), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Texts, HyprlandVersion,
                         ::testing::Values(VersionCase{"0.57.0", Version{0, 57, 0}}, VersionCase{"0.54.3", Version{0, 54, 3}},
                                           VersionCase{"v0.55.1", Version{0, 55, 1}}, VersionCase{"0.56", Version{0, 56, 0}},
                                           VersionCase{"1.0.0-rc1", Version{1, 0, 0}}, VersionCase{"", std::nullopt},
                                           VersionCase{"unknown", std::nullopt}, VersionCase{"0", std::nullopt}));

TEST(HyprlandVersionFiles, TheOldOneIsBeforeTheFirstWithLua) {
    EXPECT_LT(*versionFrom(data("version-0.54.json")), firstLuaVersion);
    EXPECT_GE(*versionFrom(data("version-0.57.json")), firstLuaVersion);
}

TEST(HyprlandOption, ReadsTheBorderSize) {
    EXPECT_EQ(intOptionFrom(data("getoption-border-size.json")), 2);
    EXPECT_EQ(intOptionFrom(nlohmann::json::parse(R"({"option": "general:gaps_in", "css": "5 5 5 5", "set": false })")),
              std::nullopt);
}

TEST(HyprlandAddresses, AsRepliesAndEventsWriteThem) {
    EXPECT_EQ(parseAddress("0x55d0c2a3b4e0"), 0x55d0c2a3b4e0u);
    EXPECT_EQ(parseAddress("55d0c2a3b4e0"), 0x55d0c2a3b4e0u);
    EXPECT_EQ(parseAddress("0x0"), std::nullopt);
    EXPECT_EQ(parseAddress(""), std::nullopt);
    EXPECT_EQ(parseAddress("55d0c2a3b4e0,1"), std::nullopt);
    EXPECT_EQ(parseAddress("12345678901234567"), std::nullopt);
    EXPECT_EQ(addressSelector(0x55d0c2a3b4e0), "address:0x55d0c2a3b4e0");
}

TEST(HyprlandEventLines, NameAndData) {
    const auto open = parseEventLine("openwindow>>55d0c2a3b4e0,1,foot,a>>b");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->name, "openwindow");
    EXPECT_EQ(open->data, "55d0c2a3b4e0,1,foot,a>>b");
    const auto empty = parseEventLine("activewindowv2>>");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->data, "");
    EXPECT_FALSE(parseEventLine("no separator"));
}

TEST(HyprlandLuaStrings, EscapeWhatCouldEndOrBreakTheLiteral) {
    EXPECT_EQ(luaString("SUPER + Left"), "\"SUPER + Left\"");
    EXPECT_EQ(luaString("a\"b\\c"), "\"a\\034b\\092c\"");
    EXPECT_EQ(luaString("\n1"), "\"\\0101\"");
    EXPECT_EQ(luaString("\xC3\xA9"), "\"\\195\\169\"");
}

struct KeyCase {
    const char* shortcut;
    const char* keys;  // nullptr: refused
};

class HyprlandKeyNames : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HyprlandKeyNames, TranslatesTheGrammarToBindKeys) {
    const auto parsed = HotKeyStringParser::parse(GetParam().shortcut);
    ASSERT_TRUE(parsed);
    const auto keys = bindKeys(*parsed);
    if (GetParam().keys) {
        ASSERT_TRUE(keys) << keys.error();
        EXPECT_EQ(*keys, GetParam().keys);
    } else {
        ASSERT_FALSE(keys);
        EXPECT_TRUE(keys.error().ends_with("has no key name that Hyprland could bind.")) << keys.error();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shortcuts, HyprlandKeyNames,
    ::testing::Values(KeyCase{"cmd+alt+ctrl+shift+left", "SUPER + CTRL + ALT + SHIFT + Left"},
                      KeyCase{"ctrl+cmd+up", "SUPER + CTRL + Up"}, KeyCase{"option+right", "ALT + Right"},
                      KeyCase{"ctrl+A", "CTRL + a"}, KeyCase{"alt+,", "ALT + comma"},
                      KeyCase{"ctrl+=", "CTRL + equal"}, KeyCase{"ctrl+ ", "CTRL + space"},
                      KeyCase{"alt+é", "ALT + eacute"}, KeyCase{"u", "u"}, KeyCase{"alt+e\xCC\x81", nullptr}));

TEST(HyprlandPlacement, EachStepOfAMoveAsTheDispatchersTakeIt) {
    EXPECT_EQ(placementRequest(0x55d0c2a3b4e0, Frame{10, 20, 300, 400}, false, false, ""),
              "eval hl.dispatch(hl.dsp.window.resize({x = 300, y = 400, window = \"address:0x55d0c2a3b4e0\"})); "
              "hl.dispatch(hl.dsp.window.move({x = 10, y = 20, window = \"address:0x55d0c2a3b4e0\"}));");
    EXPECT_EQ(placementRequest(0x1, Frame{-1280, 0, 640, 800}, true, true, "HDMI-A-1"),
              "eval hl.dispatch(hl.dsp.window.fullscreen_state({internal = 0, client = 0, action = \"set\", "
              "window = \"address:0x1\"})); "
              "hl.dispatch(hl.dsp.window.float({action = \"enable\", window = \"address:0x1\"})); "
              "hl.dispatch(hl.dsp.window.move({monitor = \"HDMI-A-1\", window = \"address:0x1\"})); "
              "hl.dispatch(hl.dsp.window.resize({x = 640, y = 800, window = \"address:0x1\"})); "
              "hl.dispatch(hl.dsp.window.move({x = -1280, y = 0, window = \"address:0x1\"}));");
}

}  // namespace
}  // namespace qorl::hyprland
