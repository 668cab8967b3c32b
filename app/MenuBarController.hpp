// The tray icon and its menu, rebuilt from the current shortcuts every time it is about to open.
#pragma once

#include "actions/ConfigModels.hpp"
#include "app/LayoutSaving.hpp"
#include "app/MenuContent.hpp"
#include "platform/LoginItem.hpp"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDialog;
class QKeyEvent;
class QMenu;
class QSystemTrayIcon;

namespace qorl {

// The platform services the menu asks at every opening.
struct MenuBarServices {
    LoginItem& loginItem;
    std::function<bool()> isTrusted;
    std::function<void()> promptForAccess;
    // The menu's notice of what the user must do (MenuState::notice); none where no function is given.
    std::function<std::optional<std::string>()> notice = {};
};

// Reads the open windows, then hands over what saves them: at once, or once the desktop has reported them.
using SaveWindows = std::function<void(std::function<void(LayoutSaver)> read)>;

class MenuBarController final : public QObject {
public:
    MenuBarController(std::filesystem::path configPath, std::function<void(const ShortcutBinding&)> onRun,
                      std::function<void()> onEditRequested, std::function<void()> onReloadRequested,
                      MenuBarServices services, std::function<void(const Layout&)> onRunLayout = {},
                      SaveWindows onSaveWindows = {});
    ~MenuBarController() override;

    // Takes effect the next time the menu opens.
    void setShortcuts(std::vector<ShortcutBinding> shortcuts) { shortcuts_ = std::move(shortcuts); }
    const std::vector<ShortcutBinding>& shortcuts() const noexcept { return shortcuts_; }
    void setLayouts(std::vector<Layout> layouts) { layouts_ = std::move(layouts); }

    // Whether the desktop has a tray to show the icon in.
    bool isTrayAvailable() const;

    // The state the menu is built from, as it is at this moment.
    MenuState menuState() const;

    QMenu& menu() noexcept { return *menu_; }

    // Carries out an item of MenuContent::build(menuState()), as choosing it in the tray does.
    void perform(const MenuItem& item);

protected:
    // Runs the program's own keys (Ctrl+R and the others) pressed while the menu is open.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildMenu();
    void addItems(QMenu& menu, const std::vector<MenuItem>& items);
    // How many items the screen where the menu opens shows in one column.
    std::optional<std::size_t> rowsThatFit() const;
    QAction* ownKeyAction(const QKeyEvent& event) const;
    void runShortcut(std::size_t index);
    void runLayout(std::size_t index);
    void saveWindows();
    void openConfig();
    void toggleLaunchAtLogin();

    std::unique_ptr<QMenu> menu_;
    std::vector<std::unique_ptr<QMenu>> submenus_;  // "More Shortcuts", remade with the menu
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::filesystem::path configPath_;
    std::function<void(const ShortcutBinding&)> onRun_;
    std::function<void()> onEditRequested_;
    std::function<void()> onReloadRequested_;
    MenuBarServices services_;
    std::function<void(const Layout&)> onRunLayout_;
    // Reads the windows at that moment and gives what saves them; the dialog then asks for the name.
    SaveWindows onSaveWindows_;
    std::unique_ptr<QDialog> saveDialog_;
    std::vector<ShortcutBinding> shortcuts_;
    std::vector<Layout> layouts_;
    std::vector<QAction*> ownKeyActions_;  // the menu's items with the program's own keys, owned by the menu
};

}  // namespace qorl
