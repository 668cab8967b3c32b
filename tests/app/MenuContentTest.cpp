// The tray menu's content: items, order, titles, enabled states, keys and check marks.
#include "app/MenuContent.hpp"

#include "common/Unicode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

constexpr std::uint64_t controlCommand = EventModifierFlags::control | EventModifierFlags::command;

// The menu as one line per item, so a failure shows the whole menu at once.
std::vector<std::string> outline(const std::vector<MenuItem>& items) {
    std::vector<std::string> lines;
    for (const MenuItem& item : items) {
        if (item.separator) {
            lines.push_back("---");
            continue;
        }
        std::string line = item.title;
        if (!item.enabled()) line += " [disabled]";
        if (item.checked) line += " [checked]";
        if (item.keys) {
            line += " [" + item.keysText + (item.keyRole == MenuKeyRole::globalShortcut ? " global]" : " app]");
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(MenuContent, EmptyListShowsPlaceholderBetweenSeparatorsAndEveryFixedItem) {
    MenuState state;
    state.version = "0.1.0";
    state.trusted = true;

    const std::vector<std::string> expected = {
        "Quoril 0.1.0 [disabled]",
        "---",
        "No Shortcuts Configured [disabled]",
        "---",
        "Accessibility: Granted [disabled]",
        "---",
        "Edit Shortcuts… [Ctrl+, app]",
        "Open Config File",
        "Reload Config [Ctrl+R app]",
        "Launch at Login",
        "---",
        "Quit Quoril [Ctrl+Q app]",
    };
    EXPECT_EQ(outline(MenuContent::build(state)), expected);
}

TEST(MenuContent, ANoticeOfWhatTheDesktopNeedsShowsDisabledUnderTheTitle) {
    MenuState state;
    state.version = "0.1.0";
    state.trusted = true;
    state.notice = "Turn on the GNOME Shell extension: gnome-extensions enable qorl@quoril.org";
    state.shortcuts = {{"ctrl+cmd+left", Action::half(Action::Side::left)}};

    const std::vector<std::string> menu = outline(MenuContent::build(state));
    ASSERT_GE(menu.size(), 4U);
    EXPECT_EQ(menu[0], "Quoril 0.1.0 [disabled]");
    EXPECT_EQ(menu[1], "Turn on the GNOME Shell extension: gnome-extensions enable qorl@quoril.org [disabled]");
    EXPECT_EQ(menu[2], "---");
    EXPECT_EQ(menu[3].substr(0, 4), "Left");
}

TEST(MenuContent, LayoutsFollowTheShortcutsWithTheirKeysAndStayWholeWhenShortcutsOverflow) {
    MenuState state;
    state.trusted = true;
    state.shortcuts = {{"ctrl+cmd+left", Action::half(Action::Side::left)},
                       {"ctrl+cmd+right", Action::half(Action::Side::right)}};
    state.layouts = {{"coding", "ctrl+alt+1"}, {"reading", "not keys"}};

    const std::vector<MenuItem> items = MenuContent::build(state);
    const std::vector<std::string> menu = outline(items);
    ASSERT_GE(menu.size(), 8U);
    EXPECT_EQ(std::vector<std::string>(menu.begin() + 4, menu.begin() + 8),
              (std::vector<std::string>{"---", "coding [Ctrl+Alt+1 global]", "reading", "---"}));
    EXPECT_EQ(items[6].command, MenuCommand::runLayout);
    EXPECT_EQ(items[6].shortcutIndex, 1U);

    // With room for one shortcut row, the shortcuts go into "More Shortcuts" and the layouts still show.
    state.rowsThatFit = 1;
    const std::vector<std::string> tight = outline(MenuContent::build(state));
    EXPECT_NE(std::find(tight.begin(), tight.end(), "More Shortcuts"), tight.end());
    EXPECT_NE(std::find(tight.begin(), tight.end(), "coding [Ctrl+Alt+1 global]"), tight.end());
}

// Where the windows can be read, the item that saves them follows the layouts, or stands alone without any.
TEST(MenuContent, SavingTheWindowsAsALayoutFollowsTheLayoutsWhereWindowsCanBeRead) {
    MenuState state;
    state.trusted = true;
    state.shortcuts = {{"ctrl+cmd+left", Action::half(Action::Side::left)}};
    state.canSaveWindows = true;
    const std::vector<MenuItem> alone = MenuContent::build(state);
    const std::vector<std::string> menu = outline(alone);
    ASSERT_GE(menu.size(), 6U);
    EXPECT_EQ(std::vector<std::string>(menu.begin() + 2, menu.begin() + 6),
              (std::vector<std::string>{"Left Half [Ctrl+Super+← global]", "---", "Save Windows as Layout…", "---"}));
    EXPECT_EQ(alone[4].command, MenuCommand::saveLayout);

    state.layouts = {{"coding", "ctrl+alt+1"}};
    const std::vector<std::string> after = outline(MenuContent::build(state));
    EXPECT_EQ(std::vector<std::string>(after.begin() + 3, after.begin() + 7),
              (std::vector<std::string>{"---", "coding [Ctrl+Alt+1 global]", "Save Windows as Layout…", "---"}));

    state.canSaveWindows = false;
    const std::vector<std::string> without = outline(MenuContent::build(state));
    EXPECT_EQ(std::find(without.begin(), without.end(), "Save Windows as Layout…"), without.end());
}

struct RefusedCase {
    std::vector<std::string> keys;
    std::optional<std::string> notice;
};

class RefusedShortcutsNotice : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedShortcutsNotice, NamesTheShortcutsInTheDesktopsWordsAndWhereToChangeThem) {
    EXPECT_EQ(MenuContent::refusedShortcutsNotice(GetParam().keys), GetParam().notice);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RefusedShortcutsNotice,
    ::testing::Values(RefusedCase{{}, std::nullopt},
                      RefusedCase{{"ctrl+cmd+up"}, "The desktop refused Ctrl+Super+↑: change it in Edit Shortcuts…"},
                      RefusedCase{{"ctrl+cmd+up", "ctrl+cmd+right"},
                                  "The desktop refused Ctrl+Super+↑ and Ctrl+Super+→: change them in Edit Shortcuts…"},
                      RefusedCase{{"ctrl+cmd+up", "ctrl+cmd+right", "alt+cmd+u"},
                                  "The desktop refused Ctrl+Super+↑, Ctrl+Super+→ and Alt+Super+U: change them in Edit Shortcuts…"},
                      RefusedCase{{"ctrl+cmd+up", "ctrl+cmd+right", "alt+cmd+u", "cmd+1", "cmd+2"},
                                  "The desktop refused Ctrl+Super+↑, Ctrl+Super+→, Alt+Super+U and 2 more: change them in "
                                  "Edit Shortcuts…"}));

TEST(MenuContent, VersionLineWithoutVersionIsTheNameAlone) {
    EXPECT_EQ(MenuContent::build(MenuState{}).front().title, "Quoril");
}

TEST(MenuContent, UntrustedOffersTheGrantItemAndLaunchAtLoginShowsItsState) {
    MenuState state;
    state.trusted = false;
    state.launchAtLogin = true;
    const std::vector<MenuItem> items = MenuContent::build(state);

    const auto find = [&](MenuCommand command) {
        return *std::find_if(items.begin(), items.end(), [&](const MenuItem& i) { return i.command == command; });
    };
    EXPECT_EQ(find(MenuCommand::grantAccessibility).title, "Grant Accessibility Access…");
    EXPECT_TRUE(find(MenuCommand::toggleLaunchAtLogin).checked);
}

TEST(MenuContent, ShortcutItemsInListOrderWithTitlesKeysAndPositions) {
    MenuState state;
    state.trusted = true;
    state.shortcuts = {
        {"ctrl+cmd+up", Action::half(Action::Side::left)},
        {"ctrl+hyper+u", Action::fullscreen()},  // an unknown word: listed without keys
        {"ctrl+cmd+u", Action::fullscreen()},
    };
    const std::vector<MenuItem> items = MenuContent::build(state);

    ASSERT_GE(items.size(), 6u);
    EXPECT_TRUE(items[1].separator);
    const MenuItem* shortcutItems = &items[2];
    EXPECT_TRUE(items[5].separator) << "no placeholder when there are shortcuts";

    EXPECT_EQ(shortcutItems[0].title, "Left Half");
    EXPECT_EQ(shortcutItems[0].keys, (MenuKeyEquivalent{"\xEF\x9C\x80", controlCommand}));  // U+F700
    EXPECT_EQ(shortcutItems[0].keysText, "Ctrl+Super+\u2191");
    EXPECT_EQ(shortcutItems[1].title, "Maximize");
    EXPECT_FALSE(shortcutItems[1].keys.has_value());
    EXPECT_EQ(shortcutItems[1].keysText, "");
    EXPECT_EQ(shortcutItems[2].keys, (MenuKeyEquivalent{"u", controlCommand}));
    EXPECT_EQ(shortcutItems[2].keysText, "Ctrl+Super+U");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shortcutItems[i].command, MenuCommand::runShortcut);
        EXPECT_EQ(shortcutItems[i].shortcutIndex, i);
        EXPECT_EQ(shortcutItems[i].keyRole, MenuKeyRole::globalShortcut);
        EXPECT_TRUE(shortcutItems[i].enabled());
    }
}

std::vector<ShortcutBinding> numberedShortcuts(std::size_t count) {
    std::vector<ShortcutBinding> shortcuts;
    for (std::size_t i = 0; i < count; ++i) {
        shortcuts.push_back({"ctrl+cmd+" + std::to_string(i % 10), Action::custom(0, 0, 0.5, (i + 1) / 1e6)});
    }
    return shortcuts;
}

struct OverflowCase {
    const char* name;
    std::size_t shortcuts;
    std::optional<std::size_t> rowsThatFit;
    std::vector<std::size_t> shortcutsPerLevel;  // the top menu's, then each "More Shortcuts" submenu's
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class MenuOverflow : public testing::TestWithParam<OverflowCase> {};

// Every shortcut is reachable once, in list order; no menu has more rows than fit; the fixed items stay.
TEST_P(MenuOverflow, ShortcutsPastWhatFitsGoIntoNestedSubmenus) {
    const OverflowCase& c = GetParam();
    MenuState state;
    state.shortcuts = numberedShortcuts(c.shortcuts);
    state.rowsThatFit = c.rowsThatFit;
    const std::vector<MenuItem> top = MenuContent::build(state);

    EXPECT_EQ(top.back().title, "Quit Quoril");
    const std::vector<MenuItem> noShortcuts = MenuContent::build(MenuState{});
    const std::size_t fixedRows = noShortcuts.size() - 1;  // less the "No Shortcuts Configured" line

    std::vector<std::size_t> perLevel;
    std::vector<std::size_t> reached;
    const std::vector<MenuItem>* level = &top;
    while (level) {
        const std::vector<MenuItem>* next = nullptr;
        std::size_t count = 0;
        for (const MenuItem& item : *level) {
            if (item.command == MenuCommand::runShortcut) {
                reached.push_back(item.shortcutIndex);
                ++count;
            } else if (!item.submenu.empty()) {
                EXPECT_EQ(item.title, "More Shortcuts");
                EXPECT_TRUE(item.enabled());
                EXPECT_EQ(next, nullptr) << "one submenu per level";
                next = &item.submenu;
            }
        }
        if (c.rowsThatFit && level != &top) {
            EXPECT_LE(level->size(), std::max<std::size_t>(*c.rowsThatFit, 2));
        }
        perLevel.push_back(count);
        level = next;
    }
    if (c.rowsThatFit && *c.rowsThatFit > fixedRows) {
        EXPECT_LE(top.size(), *c.rowsThatFit);
    }
    EXPECT_EQ(perLevel, c.shortcutsPerLevel);
    std::vector<std::size_t> all(c.shortcuts);
    std::iota(all.begin(), all.end(), std::size_t{0});
    EXPECT_EQ(reached, all);
}

// The menu without shortcuts has 12 items, 11 of them fixed.
INSTANTIATE_TEST_SUITE_P(
    Counts, MenuOverflow,
    testing::Values(OverflowCase{"noLimit", 200, std::nullopt, {200}},
                    OverflowCase{"allFitExactly", 20, 31, {20}},
                    OverflowCase{"oneTooMany", 21, 31, {19, 2}},
                    OverflowCase{"submenusChainWhenTheyFillUp", 100, 31, {19, 30, 30, 21}},
                    OverflowCase{"submenuFullToTheLastRow", 50, 31, {19, 31}},
                    OverflowCase{"noRoomBesideTheFixedItems", 5, 11, {0, 5}},
                    OverflowCase{"submenusOfTwoRowsAtLeast", 5, 1, {0, 1, 1, 1, 2}},
                    OverflowCase{"noShortcuts", 0, 5, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuContent, LongTitlesAreShortenedInTheMiddle) {
    std::vector<Action> steps(12, Action::custom(0.125, 0.25, 0.5, 0.5));
    steps.back() = Action::fullscreen();
    MenuState state;
    using Corner = Action::Corner;
    const Action quarters = Action::cycle({Action::quarter(Corner::topLeft), Action::quarter(Corner::topRight),
                                           Action::quarter(Corner::bottomRight), Action::quarter(Corner::bottomLeft)});
    state.shortcuts = {{"ctrl+cmd+c", Action::cycle(steps)}, {"ctrl+cmd+q", quarters}};
    const std::vector<MenuItem> items = MenuContent::build(state);

    const std::string& cycle = items[2].title;
    EXPECT_EQ(unicode::graphemeCount(cycle), MenuContent::longestTitle);
    EXPECT_TRUE(cycle.starts_with("Cycle: ")) << cycle;
    EXPECT_TRUE(cycle.ends_with("Maximize")) << cycle;
    EXPECT_NE(cycle.find("\u2026"), std::string::npos) << cycle;
    EXPECT_EQ(items[3].title, "Cycle: Top Left Quarter \u2192 Top Right Quarter \u2192 Bottom Right Quarter \u2192 "
                              "Bottom Left Quarter");
}

}  // namespace
}  // namespace qorl
