// What the tray menu shows, worked out from plain data so that it can be checked without a tray.
#pragma once

#include "actions/ConfigModels.hpp"
#include "keys/HotKeyFormatter.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorl {

// What choosing an item does; `none` items are shown disabled.
enum class MenuCommand : std::uint8_t {
    none,
    runShortcut,
    runLayout,
    saveLayout,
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
    std::size_t shortcutIndex = 0;  // runShortcut, runLayout: the binding's or the layout's position in its list
    std::optional<MenuKeyEquivalent> keys;
    MenuKeyRole keyRole = MenuKeyRole::application;
    std::string keysText;  // the keys as shown beside the title, in the desktop's words; empty without keys
    bool checked = false;
    std::vector<MenuItem> submenu;  // the items of the submenu this item opens; empty for a plain item

    bool enabled() const noexcept { return command != MenuCommand::none || !submenu.empty(); }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// Everything the menu depends on at the moment it opens.
struct MenuState {
    std::optional<std::string> version;
    std::vector<ShortcutBinding> shortcuts;
    bool trusted = false;
    // What the user must do before the shortcuts can work, where the desktop needs more than the access
    // above; shown under the title. None while nothing is needed.
    std::optional<std::string> notice;
    bool launchAtLogin = false;
    // How many items (separators included) one menu may have and still show whole on the screen;
    // none for no limit. Shortcuts past it go into a "More Shortcuts" submenu.
    std::optional<std::size_t> rowsThatFit;
    // Listed under the shortcuts, always whole.
    std::vector<Layout> layouts{};
    // The desktop's windows can be read, so they can be saved as a layout (after the layouts).
    bool canSaveWindows = false;
};

namespace MenuContent {

// Shortcut titles longer than this are shortened in the middle, where cycles differ least; a cycle
// of four quarters is shorter.
inline constexpr std::size_t longestTitle = 100;

std::vector<MenuItem> build(const MenuState& state);

// The notice for shortcuts the desktop would not give the program (their config texts): which ones, in the
// desktop's words, and where to change them; none when there are none. A long list names the first few.
std::optional<std::string> refusedShortcutsNotice(const std::vector<std::string>& keys);

}  // namespace MenuContent
}  // namespace qorl
