// The tray menu's items, titles, order, enabled states, keys and check marks.
#include "app/MenuContent.hpp"

#include "common/Unicode.hpp"
#include "editor/ActionCatalog.hpp"
#include "keys/HotKeyStringParser.hpp"

namespace qorl::MenuContent {
namespace {

MenuItem separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

MenuItem item(std::string title, MenuCommand command = MenuCommand::none) {
    MenuItem result;
    result.title = std::move(title);
    result.command = command;
    return result;
}

// The program's own keys: their command is Ctrl, as on every desktop here.
MenuItem withCommandKey(MenuItem entry, std::string key) {
    entry.keysText = "Ctrl+" + unicode::toUpper(key);
    entry.keys = MenuKeyEquivalent{std::move(key), EventModifierFlags::command};
    entry.keyRole = MenuKeyRole::application;
    return entry;
}

MenuItem shortcutItem(const ShortcutBinding& binding, std::size_t index) {
    MenuItem result = item(ActionCatalog::title(binding.action), MenuCommand::runShortcut);
    result.shortcutIndex = index;
    result.keyRole = MenuKeyRole::globalShortcut;
    // A shortcut that does not parse is still listed, only without its keys.
    if (auto parsed = HotKeyStringParser::parse(binding.keys)) {
        result.keys = HotKeyFormatter::menuKeyEquivalent(*parsed);
        result.keysText = HotKeyFormatter::displayText(*parsed);
    }
    return result;
}

}  // namespace

std::vector<MenuItem> build(const MenuState& state) {
    std::vector<MenuItem> items;
    items.push_back(item(state.version ? "Quoril " + *state.version : std::string("Quoril")));
    items.push_back(separator());
    if (state.shortcuts.empty()) {
        items.push_back(item("No Shortcuts Configured"));
    }
    for (std::size_t i = 0; i < state.shortcuts.size(); ++i) {
        items.push_back(shortcutItem(state.shortcuts[i], i));
    }
    items.push_back(separator());
    items.push_back(state.trusted ? item("Accessibility: Granted")
                                  : item("Grant Accessibility Access…", MenuCommand::grantAccessibility));
    items.push_back(separator());
    items.push_back(withCommandKey(item("Edit Shortcuts…", MenuCommand::editShortcuts), ","));
    items.push_back(item("Open Config File", MenuCommand::openConfig));
    items.push_back(withCommandKey(item("Reload Config", MenuCommand::reloadConfig), "r"));
    MenuItem launch = item("Launch at Login", MenuCommand::toggleLaunchAtLogin);
    launch.checked = state.launchAtLogin;
    items.push_back(std::move(launch));
    items.push_back(separator());
    items.push_back(withCommandKey(item("Quit Quoril", MenuCommand::quit), "q"));
    return items;
}

}  // namespace qorl::MenuContent
