// The tray menu shown by the desktop itself while no tray host is there, kept as the tray would show it.
#include "app/DesktopMenu.hpp"

#include "app/MenuBarController.hpp"
#include "app/MenuJson.hpp"
#include "platform/Desktop.hpp"

#include <utility>

namespace qorl {

DesktopMenu::DesktopMenu(Desktop& desktop, MenuBarController& tray) : desktop_(desktop), tray_(tray) {
    // The timer is this object's own, so it never fires once the object is gone.
    QObject::connect(&timer_, &QTimer::timeout, [this] { refresh(); });
    timer_.start(checkIntervalMs);
    refresh();
}

void DesktopMenu::refresh() {
    if (tray_.isTrayAvailable()) {
        if (shown_ != false) desktop_.showMenu("");
        shown_ = false;
        return;
    }
    std::vector<MenuItem> items = MenuContent::build(tray_.menuState());
    if (shown_ == true && items == items_) return;
    items_ = std::move(items);
    desktop_.showMenu(MenuJson::write(items_, ++generation_));
    shown_ = true;
}

void DesktopMenu::choose(const std::string& id) {
    const MenuItem* item = shown_ == true ? MenuJson::find(items_, generation_, id) : nullptr;
    if (!item) return;
    // A copy: what the item does (a reload) may replace the items it came from.
    const MenuItem chosen = *item;
    tray_.perform(chosen);
    // What it changed (the check mark) shows at once.
    refresh();
}

}  // namespace qorl
