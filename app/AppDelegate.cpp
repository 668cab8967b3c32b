// The launch sequence and the callbacks between the parts.
#include "app/AppDelegate.hpp"

#include "actions/ActionDispatcher.hpp"
#include "app/BusService.hpp"
#include "app/EditMenu.hpp"
#include "app/EditorOpening.hpp"
#include "app/MenuBarController.hpp"
#include "app/QtRunLoop.hpp"
#include "config/ConfigLocation.hpp"
#include "config/ConfigStore.hpp"
#include "editor/ConfigEditorWindowController.hpp"
#include "editor/QtKeyInterceptor.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/linux/XdgAutostart.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11InstanceLock.hpp"
#include "platform/x11/X11KeyTap.hpp"
#include "platform/Subscription.hpp"
#include "platform/x11/X11WindowSystem.hpp"

#include <QApplication>
#include <QDir>
#include <QMenu>

namespace qorl {

template <typename Function>
auto AppDelegate::guarded(Function function) {
    return [alive = std::weak_ptr<int>(lifetime_), function = std::move(function)](auto&&... arguments) {
        if (alive.lock()) {
            function(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

AppDelegate::AppDelegate(std::unique_ptr<X11InstanceLock> instanceLock) : instanceLock_(std::move(instanceLock)) {}

AppDelegate::~AppDelegate() { lifetime_.reset(); }

std::filesystem::path AppDelegate::configPath(const std::filesystem::path& home) { return qorl::configPath(home); }

void AppDelegate::applicationDidFinishLaunching() {
    runLoop_ = std::make_unique<QtRunLoop>();
    const std::filesystem::path home = QDir::homePath().toStdString();
    configPath_ = configPath(home);
    mainMenu_ = makeEditMenu();
    // Started through `qorl`, which is what starts at login; this program itself when started directly.
    const QString command = qEnvironmentVariable("QORL_COMMAND", QApplication::applicationFilePath());
    loginItem_ = std::make_unique<XdgAutostart>(home / ".config/autostart/qorl.desktop", command.toStdString());

    // The window actions. Without a connection (the display went away since start) every shortcut
    // does nothing, as it would without permission.
    // One connection for the key grabs and the window actions, so that a key press and the window events
    // before it arrive in the server's order.
    connection_ = x11::X11Connection::open();
    KeyTapFactory keyTaps = [](KeyTapClient&) { return std::unique_ptr<KeyTap>(); };
    if (connection_) {
        connectionWatch_ = connection_->watch(*runLoop_);
        // Subscribed before the key tap, so that the listener is gone before it would report a tap that
        // cannot be made again.
        connectionLost_ = connection_->onBroken(guarded([this] {
            ConfigStore::writeToStandardError("qorl: the connection to the X display was lost; quitting\n");
            hotKeyManager_.reset();
            QCoreApplication::exit(1);
        }));
        windowSystem_ = std::make_unique<x11::X11WindowSystem>(*connection_, *runLoop_);
        dispatcher_ = std::make_unique<ActionDispatcher>(*windowSystem_);
        keyTaps = x11KeyTapFactory(*connection_);
    }

    hotKeyManager_ = std::make_unique<HotKeyManager>(
        guarded([this](const ShortcutBinding& binding) { handle(binding); }), std::move(keyTaps), *runLoop_,
        &ConfigStore::writeToStandardError);

    menuBarController_ = std::make_unique<MenuBarController>(
        configPath_, guarded([this](const ShortcutBinding& binding) { handle(binding); }),
        guarded([this] { showEditor(); }), guarded([this] {
            if (configStore_) configStore_->reload();
        }),
        MenuBarServices{*loginItem_,
                        [alive = std::weak_ptr<int>(lifetime_), this] { return alive.lock() && isTrusted(); },
                        guarded([this] {
                            if (windowSystem_) windowSystem_->promptForAccess();
                        })});

    configStore_ = std::make_unique<ConfigStore>(
        configPath_,
        guarded([this](const QorlConfig& config) {
            if (hotKeyManager_) hotKeyManager_->registerAll(config.shortcuts);
            if (menuBarController_) menuBarController_->setShortcuts(config.shortcuts);
        }),
        *runLoop_);
    hotKeyManager_->registerAll(configStore_->currentConfig().shortcuts);
    menuBarController_->setShortcuts(configStore_->currentConfig().shortcuts);
    configStore_->startWatching();

    // Commands reach the running program through the session bus: `qorl run`, `qorl key`, other programs.
    std::string busProblem;
    busService_ = BusService::start(
        BusServiceHandlers{guarded([this](const ShortcutBinding& binding) { handle(binding); }),
                           [alive = std::weak_ptr<int>(lifetime_), this] {
                               return alive.lock() && configStore_ ? configStore_->currentConfig().shortcuts
                                                                   : std::vector<ShortcutBinding>{};
                           },
                           guarded([this] {
                               if (configStore_) configStore_->reload();
                           }),
                           guarded([this] { showEditor(); })},
        busProblem);
    if (!busService_) {
        ConfigStore::writeToStandardError("qorl: commands such as `qorl run` cannot reach this program: " +
                                          busProblem + "\n");
    }

    if (!isTrusted() && windowSystem_) {
        windowSystem_->promptForAccess();
    }

    if (!menuBarController_->isTrayAvailable()) {
        ConfigStore::writeToStandardError("qorl: there is no system tray to show the menu in; the shortcuts still "
                                          "work, and they can be changed in " +
                                          configPath_.string() + ", which is reloaded when it is saved\n");
    }
}

bool AppDelegate::isTrusted() const { return windowSystem_ && windowSystem_->isTrusted(); }

void AppDelegate::handle(const ShortcutBinding& binding) {
    if (dispatcher_) {
        dispatcher_->handle(binding);
    }
}

void AppDelegate::showEditor() {
    if (!editorWindowController_) {
        if (!configStore_) return;
        // Saving writes through the store; once this controller (and with it the store) is gone,
        // there is nothing to write to and nothing to report.
        auto writeConfig = [alive = std::weak_ptr<int>(lifetime_),
                            this](const QorlConfig& config) -> Expected<std::monostate, std::string> {
            if (!alive.lock() || !configStore_) return std::monostate{};
            return writeConfigAndReload(*configStore_, config);
        };
        auto setHotKeysSuspended = guarded([this](bool suspended) {
            if (hotKeyManager_) hotKeyManager_->setSuspended(suspended);
        });
        auto model = std::make_unique<ConfigEditorModel>(configStore_->currentConfig(), configStore_->loadError(),
                                                         std::move(writeConfig), std::move(setHotKeysSuspended),
                                                         std::make_unique<QtKeyInterceptor>());
        editorWindowController_ = std::make_unique<ConfigEditorWindowController>(
            std::move(model), guarded([this] { editorWindowController_.reset(); }));
        // The Edit menu's keys (undo, cut, copy, paste, select all, close) work in the editor window.
        editorWindowController_->window()->addActions(mainMenu_->actions());
    }
    editorWindowController_->showWindow();
}

}  // namespace qorl
