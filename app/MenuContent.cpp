// The tray menu's items, titles, order, enabled states, keys and check marks.
#include "app/MenuContent.hpp"

#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "editor/ActionCatalog.hpp"
#include "keys/HotKeyStringParser.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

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

MenuItem globalKeysItem(const std::string& title, MenuCommand command, std::size_t index, const std::string& keys) {
    MenuItem result = item(unicode::elideMiddle(title, longestTitle), command);
    result.shortcutIndex = index;
    result.keyRole = MenuKeyRole::globalShortcut;
    // Keys that do not parse are still listed, only without their keys.
    if (auto parsed = HotKeyStringParser::parse(keys)) {
        result.keys = HotKeyFormatter::menuKeyEquivalent(*parsed);
        result.keysText = HotKeyFormatter::displayText(*parsed);
    }
    return result;
}

MenuItem shortcutItem(const ShortcutBinding& binding, std::size_t index) {
    return globalKeysItem(ActionCatalog::title(binding.action), MenuCommand::runShortcut, index, binding.keys);
}

// The shortcuts from `first` on in at most `rows` items: when they do not all fit, the last item is
// "More Shortcuts", whose submenu holds the rest the same way, `rowsPerSubmenu` items at a time.
std::vector<MenuItem> shortcutItems(const std::vector<ShortcutBinding>& shortcuts, std::size_t first,
                                    std::size_t rows, std::size_t rowsPerSubmenu) {
    std::vector<MenuItem> items;
    const std::size_t remaining = shortcuts.size() - first;
    const bool overflows = remaining > rows;
    const std::size_t shown = overflows ? rows - 1 : remaining;
    for (std::size_t i = first; i < first + shown; ++i) items.push_back(shortcutItem(shortcuts[i], i));
    if (overflows) {
        MenuItem more = item("More Shortcuts");
        more.submenu = shortcutItems(shortcuts, first + shown, rowsPerSubmenu, rowsPerSubmenu);
        items.push_back(std::move(more));
    }
    return items;
}

}  // namespace

std::optional<std::string> refusedShortcutsNotice(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::nullopt;
    // Past this many the line would outgrow the menu; the log names every one.
    constexpr std::size_t named = 3;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < keys.size() && i < named; ++i) {
        const auto parsed = HotKeyStringParser::parse(keys[i]);
        words.push_back(parsed ? HotKeyFormatter::displayText(*parsed) : keys[i]);
    }
    if (keys.size() > named) words.push_back(std::to_string(keys.size() - named) + " more");
    std::string list = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) list += (i + 1 == words.size() ? " and " : ", ") + words[i];
    return "The desktop refused " + list + ": change " + (keys.size() == 1 ? "it" : "them") + " in Edit Shortcuts…";
}

std::vector<MenuItem> build(const MenuState& state) {
    std::vector<MenuItem> items;
    items.push_back(item(state.version ? "Quoril " + *state.version : std::string("Quoril")));
    if (state.notice) items.push_back(item(*state.notice));
    items.push_back(separator());
    const std::size_t shortcutsAt = items.size();
    if (state.shortcuts.empty()) {
        items.push_back(item("No Shortcuts Configured"));
    }
    if (!state.layouts.empty() || state.canSaveWindows) items.push_back(separator());
    for (std::size_t i = 0; i < state.layouts.size(); ++i) {
        items.push_back(globalKeysItem(state.layouts[i].name, MenuCommand::runLayout, i, state.layouts[i].keys));
    }
    if (state.canSaveWindows) items.push_back(item("Save Windows as Layout…", MenuCommand::saveLayout));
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

    // The fixed items always show; the shortcuts have the rows they leave, and at least the one that
    // opens the rest. A submenu has at least two, so that each one holds some shortcut.
    const std::size_t fit = state.rowsThatFit.value_or(items.size() + state.shortcuts.size());
    const std::size_t rows = fit > items.size() ? fit - items.size() : 1;
    std::vector<MenuItem> shortcuts = shortcutItems(state.shortcuts, 0, rows, std::max<std::size_t>(fit, 2));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(shortcutsAt), std::make_move_iterator(shortcuts.begin()),
                 std::make_move_iterator(shortcuts.end()));
    return items;
}

}  // namespace qorl::MenuContent
