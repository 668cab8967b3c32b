// What the tray menu shows, worked out from plain data so that it can be checked without a tray.
#pragma once

#include "actions/ConfigModels.hpp"
#include "keys/HotKeyFormatter.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qorl {

// What choosing an item does; `none` items are shown disabled.
enum class MenuCommand : std::uint8_t {
    none,
    runShortcut,
    grantAccessibility,
    editShortcuts,
    openConfig,
    reloadConfig,
    toggleLaunchAtLogin,
    quit,
};

// Whose keys an item shows: a global shortcut's (command is the Super key) or the program's own
// while one of its windows is in front (command is the platform's usual Ctrl).
enum class MenuKeyRole : std::uint8_t { globalShortcut, application };

struct MenuItem {
    bool separator = false;
    std::string title;
    MenuCommand command = MenuCommand::none;
    std::size_t shortcutIndex = 0;  // runShortcut: the binding's position in the list
    std::optional<MenuKeyEquivalent> keys;
    MenuKeyRole keyRole = MenuKeyRole::application;
    std::string keysText;  // the keys as shown beside the title, in the desktop's words; empty without keys
    bool checked = false;

    bool enabled() const noexcept { return command != MenuCommand::none; }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// Everything the menu depends on at the moment it opens.
struct MenuState {
    std::optional<std::string> version;
    std::vector<ShortcutBinding> shortcuts;
    bool trusted = false;
    bool launchAtLogin = false;
};

namespace MenuContent {

std::vector<MenuItem> build(const MenuState& state);

}  // namespace MenuContent
}  // namespace qorl
