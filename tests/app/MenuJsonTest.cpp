// The menu as JSON for a desktop that shows it itself, and the item a chosen id names.
#include "app/MenuJson.hpp"

#include "app/MenuContent.hpp"
#include "keys/HotKey.hpp"
#include "keys/HotKeyFormatter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

MenuItem entry(std::string title, MenuCommand command = MenuCommand::none) {
    MenuItem item;
    item.title = std::move(title);
    item.command = command;
    return item;
}

MenuItem separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

// A menu with each kind of item: a disabled title, a separator, a shortcut with keys, a submenu holding
// one, a disabled placeholder, the checked Launch at Login, a layout whose name is not UTF-8, and an item with
// the program's own keys.
std::vector<MenuItem> sampleMenu() {
    MenuItem left = entry("Left Half", MenuCommand::runShortcut);
    left.keysText = "Ctrl+Super+←";
    MenuItem right = entry("Right Half", MenuCommand::runShortcut);
    right.shortcutIndex = 1;
    MenuItem more = entry("More Shortcuts");
    more.submenu = {right};
    MenuItem launch = entry("Launch at Login", MenuCommand::toggleLaunchAtLogin);
    launch.checked = true;
    MenuItem quit = entry("Quit Quoril", MenuCommand::quit);
    quit.keys = MenuKeyEquivalent{"q", EventModifierFlags::command};
    quit.keysText = "Ctrl+Q";
    left.keys = MenuKeyEquivalent{"\uF702", EventModifierFlags::control | EventModifierFlags::command};
    left.keyRole = MenuKeyRole::globalShortcut;
    return {entry("Quoril 1.0"), separator(), left, more, entry("No Layouts"), launch,
            entry("bad \xff name", MenuCommand::runLayout), quit};
}

TEST(MenuJson, EachItemHasItsPathAndGenerationAsIdItsKeysCheckMarkAndSubmenu) {
    const nlohmann::json written = nlohmann::json::parse(MenuJson::write(sampleMenu(), 7));
    const nlohmann::json expected = nlohmann::json::parse(R"({"generation": 7, "items": [
        {"id": "7/0", "label": "Quoril 1.0", "enabled": false},
        {"separator": true},
        {"id": "7/2", "label": "Left Half", "enabled": true, "keys": "Ctrl+Super+←"},
        {"id": "7/3", "label": "More Shortcuts", "enabled": true, "submenu": [
            {"id": "7/3/0", "label": "Right Half", "enabled": true}]},
        {"id": "7/4", "label": "No Layouts", "enabled": false},
        {"id": "7/5", "label": "Launch at Login", "enabled": true, "checked": true},
        {"id": "7/6", "label": "bad \ufffd name", "enabled": true},
        {"id": "7/7", "label": "Quit Quoril", "enabled": true, "keys": "Ctrl+Q", "ctrlKey": "q"}]})");
    EXPECT_EQ(written, expected) << written.dump(2);
}

struct FindCase {
    std::string id;
    std::optional<std::string> found;  // the title of the item found
};

class MenuJsonFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(MenuJsonFind, AChosenIdNamesAnItemOfThisGenerationThatCanBeChosen) {
    const std::vector<MenuItem> menu = sampleMenu();
    const MenuItem* item = MenuJson::find(menu, 7, GetParam().id);
    EXPECT_EQ(item ? std::optional<std::string>(item->title) : std::nullopt, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, MenuJsonFind,
    ::testing::Values(FindCase{"7/2", "Left Half"}, FindCase{"7/3/0", "Right Half"},
                      FindCase{"7/5", "Launch at Login"}, FindCase{"7/7", "Quit Quoril"},
                      // Chosen in a menu that has been replaced since.
                      FindCase{"6/2", std::nullopt}, FindCase{"8/2", std::nullopt},
                      // Not to be chosen: disabled, a separator, the item that opens a submenu.
                      FindCase{"7/0", std::nullopt}, FindCase{"7/1", std::nullopt}, FindCase{"7/3", std::nullopt},
                      // Not an item at all.
                      FindCase{"7/8", std::nullopt}, FindCase{"7/2/0", std::nullopt}, FindCase{"7/3/1", std::nullopt},
                      FindCase{"7", std::nullopt}, FindCase{"", std::nullopt}, FindCase{"7/", std::nullopt},
                      FindCase{"7//2", std::nullopt}, FindCase{"7/2x", std::nullopt},
                      FindCase{"7/-1", std::nullopt}, FindCase{"7/99999999999999999999999", std::nullopt}));

}  // namespace
}  // namespace qorl
