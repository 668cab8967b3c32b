// Renders the menu's content with Qt and carries out its items.
#include "app/MenuBarController.hpp"

#include "app/MenuKeySequence.hpp"
#include "app/SaveLayoutDialog.hpp"
#include "app/Version.hpp"
#include "config/ConfigStore.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>
#include <string>
#include <utility>

namespace qorl {
namespace {

// Without the shipped picture the tray still shows something to click: the program's name.
QIcon textIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("qorl"));
    return QIcon(pixmap);
}

QIcon trayIcon() {
    QIcon icon(QStringLiteral(":/qorl/qorl.png"));
    return icon.availableSizes().isEmpty() ? textIcon() : icon;
}

}  // namespace

MenuBarController::MenuBarController(std::filesystem::path configPath,
                                     std::function<void(const ShortcutBinding&)> onRun,
                                     std::function<void()> onEditRequested,
                                     std::function<void()> onReloadRequested, MenuBarServices services,
                                     std::function<void(const Layout&)> onRunLayout,
                                     SaveWindows onSaveWindows)
    : menu_(std::make_unique<QMenu>()),
      configPath_(std::move(configPath)),
      onRun_(std::move(onRun)),
      onEditRequested_(std::move(onEditRequested)),
      onReloadRequested_(std::move(onReloadRequested)),
      services_(std::move(services)),
      onRunLayout_(std::move(onRunLayout)),
      onSaveWindows_(std::move(onSaveWindows)) {
    trayIcon_ = std::make_unique<QSystemTrayIcon>(trayIcon());
    trayIcon_->setToolTip(QStringLiteral("Quoril"));
    connect(menu_.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuildMenu);
    menu_->installEventFilter(this);
    trayIcon_->setContextMenu(menu_.get());
    // The menu is the icon's only purpose, so a plain click opens it too, not only the context click;
    // so does a second click soon after the first, which Qt reports as a double click.
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && !menu_->isVisible()) {
            menu_->popup(QCursor::pos());
        }
    });
    trayIcon_->show();
}

// The icon goes before the menu it shows; the dialog before the saver's owner.
MenuBarController::~MenuBarController() {
    saveDialog_.reset();
    trayIcon_.reset();
}

bool MenuBarController::isTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

MenuState MenuBarController::menuState() const {
    return MenuState{std::string(version), shortcuts_, services_.isTrusted(),
                     services_.notice ? services_.notice() : std::nullopt, services_.loginItem.isEnabled(),
                     rowsThatFit(), layouts_, onSaveWindows_ && services_.isTrusted()};
}

void MenuBarController::rebuildMenu() {
    ownKeyActions_.clear();
    menu_->clear();
    submenus_.clear();
    addItems(*menu_, MenuContent::build(menuState()));
}

void MenuBarController::addItems(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        if (!item.submenu.empty()) {
            auto& submenu = submenus_.emplace_back(std::make_unique<QMenu>(QString::fromStdString(item.title)));
            submenu->installEventFilter(this);
            menu.addMenu(submenu.get());
            addItems(*submenu, item.submenu);
            continue;
        }
        // Text after a tab is what the menu shows as the item's keys, in place of Qt's own spelling
        // of the key sequence (which writes Super as Meta, first).
        QString text = QString::fromStdString(item.title);
        if (!item.keysText.empty()) text += QLatin1Char('\t') + QString::fromStdString(item.keysText);
        QAction* action = menu.addAction(text);
        action->setEnabled(item.enabled());
        if (item.command == MenuCommand::toggleLaunchAtLogin) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        if (item.keys) {
            action->setShortcut(menuKeySequence(*item.keys, item.keyRole));
            // The global keys are the listener's, and the program's own keys belong to the menu while
            // it is open, not to whatever window has the focus.
            action->setShortcutContext(Qt::WidgetShortcut);
            if (item.keyRole == MenuKeyRole::application) ownKeyActions_.push_back(action);
        }
        connect(action, &QAction::triggered, this, [this, item] { perform(item); });
    }
}

// Measured as the menu lays out its items, counting separators as whole items to be safe.
std::optional<std::size_t> MenuBarController::rowsThatFit() const {
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QStyle* style = menu_->style();
    const QFontMetrics metrics(menu_->font());
    QStyleOptionMenuItem option;
    option.initFrom(menu_.get());
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NonExclusive;
    option.text = QStringLiteral("Launch at Login");
    option.font = menu_->font();
    const QSize text(metrics.horizontalAdvance(option.text), metrics.height());
    const int itemHeight = style->sizeFromContents(QStyle::CT_MenuItem, &option, text, menu_.get()).height();
    const int frame = 2 * (style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu_.get()) +
                           style->pixelMetric(QStyle::PM_MenuVMargin, nullptr, menu_.get()));
    const int rows = (screen->availableGeometry().height() - frame) / std::max(itemHeight, 1);
    return static_cast<std::size_t>(std::max(rows, 1));
}

// An open menu takes every key press for itself and never runs the shortcuts of its items, so its
// own keys are matched here. Claiming them at the shortcut override keeps any shortcut from running
// them a second time.
bool MenuBarController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return QObject::eventFilter(watched, event);
    }
    QAction* action = ownKeyAction(*static_cast<QKeyEvent*>(event));
    if (!action || !action->isEnabled()) return QObject::eventFilter(watched, event);
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        // Closed first, as choosing the item with the mouse does, so that what it opens comes on top.
        if (auto* open = qobject_cast<QMenu*>(watched)) open->hide();
        menu_->hide();
        action->trigger();
    }
    return true;
}

QAction* MenuBarController::ownKeyAction(const QKeyEvent& event) const {
    const QKeySequence pressed(event.keyCombination().toCombined() & ~Qt::KeypadModifier);
    for (QAction* action : ownKeyActions_) {
        if (action->shortcut() == pressed) return action;
    }
    return nullptr;
}

void MenuBarController::perform(const MenuItem& item) {
    switch (item.command) {
    case MenuCommand::none: break;
    case MenuCommand::runShortcut: runShortcut(item.shortcutIndex); break;
    case MenuCommand::runLayout: runLayout(item.shortcutIndex); break;
    case MenuCommand::saveLayout: saveWindows(); break;
    case MenuCommand::grantAccessibility: services_.promptForAccess(); break;
    case MenuCommand::editShortcuts: onEditRequested_(); break;
    case MenuCommand::openConfig: openConfig(); break;
    case MenuCommand::reloadConfig: onReloadRequested_(); break;
    case MenuCommand::toggleLaunchAtLogin: toggleLaunchAtLogin(); break;
    // exit() rather than quit(): quit asks every window to close first, and an open menu can refuse.
    case MenuCommand::quit: QCoreApplication::exit(0); break;
    }
}

void MenuBarController::runShortcut(std::size_t index) {
    // The list may have been replaced while the menu was open; an index past its end does nothing.
    if (index < shortcuts_.size()) {
        const ShortcutBinding binding = shortcuts_[index];
        onRun_(binding);
    }
}

void MenuBarController::runLayout(std::size_t index) {
    if (index < layouts_.size() && onRunLayout_) {
        const Layout layout = layouts_[index];
        onRunLayout_(layout);
    }
}

void MenuBarController::saveWindows() {
    if (!onSaveWindows_) return;
    // The windows as they are now, before a window of this program's own opens among them.
    onSaveWindows_([this](LayoutSaver saver) {
        saveDialog_ = std::make_unique<SaveLayoutDialog>(std::move(saver));
        saveDialog_->show();
        saveDialog_->raise();
        saveDialog_->activateWindow();
    });
}

void MenuBarController::openConfig() {
    // The desktop's default application for the file, started without a shell; failure is silent.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(configPath_.string())));
}

void MenuBarController::toggleLaunchAtLogin() {
    LoginItem& loginItem = services_.loginItem;
    if (auto error = loginItem.isEnabled() ? loginItem.disable() : loginItem.enable()) {
        ConfigStore::writeToStandardError("qorl: failed to toggle launch at login: " + *error + "\n");
    }
}

}  // namespace qorl
