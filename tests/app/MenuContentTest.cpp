// The tray menu's content: items, order, titles, enabled states, keys and check marks.
#include "app/MenuContent.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qorl
