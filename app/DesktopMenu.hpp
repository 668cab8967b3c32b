// The tray menu shown by the desktop itself (GNOME's top bar) while no tray host is there to show the icon.
#pragma once

#include "app/MenuContent.hpp"

#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorl {

class Desktop;
class MenuBarController;

class DesktopMenu {
public:
    // How often the tray host and what the menu shows are looked at again: a tray host can come or go, and
    // the menu's notice and check mark change without telling.
    static constexpr int checkIntervalMs = 3000;

    // Both outlive this menu.
    DesktopMenu(Desktop& desktop, MenuBarController& tray);

    // Sends the menu as the tray would show it now when it differs from what was sent, or takes it away
    // when a tray host is there.
    void refresh();

    // Runs the item `id` names (MenuJson::find) as the tray menu would; an id of a menu since replaced does
    // nothing.
    void choose(const std::string& id);

private:
    Desktop& desktop_;
    MenuBarController& tray_;
    QTimer timer_;
    std::vector<MenuItem> items_;  // as last sent
    std::uint64_t generation_ = 0;
    std::optional<bool> shown_;  // whether the menu was last sent (rather than taken away); none before the first
};

}  // namespace qorl
