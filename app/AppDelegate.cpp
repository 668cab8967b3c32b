// The launch sequence and the callbacks between the parts.
#include "app/AppDelegate.hpp"

#include "actions/ActionDispatcher.hpp"
#include "actions/AppPlacer.hpp"
#include "app/BusService.hpp"
#include "app/Commands.hpp"
#include "app/DesktopMenu.hpp"
#include "app/DesktopStart.hpp"
#include "app/EditMenu.hpp"
#include "app/EditorOpening.hpp"
#include "app/LayoutSaving.hpp"
#include "app/MenuBarController.hpp"
#include "app/MenuContent.hpp"
#include "app/QtRunLoop.hpp"
#include "config/ConfigLocation.hpp"
#include "config/ConfigStore.hpp"
#include "editor/ConfigEditorWindowController.hpp"
#include "editor/QtKeyInterceptor.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/Desktop.hpp"
#include "platform/linux/GioAppLauncher.hpp"
#include "platform/linux/TerminationSignals.hpp"
#include "platform/linux/XdgAutostart.hpp"
#include "platform/x11/X11InstanceLock.hpp"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

namespace {

// A sentence of the bus service as a line of the log, the program's name first.
void logSentence(const std::string& sentence) { ConfigStore::writeToStandardError("qorl: " + sentence + "\n"); }

}  // namespace

template <typename Function>
auto AppDelegate::guarded(Function function) {
    return [alive = std::weak_ptr<int>(lifetime_), function = std::move(function)](auto&&... arguments) {
        if (alive.lock()) {
            function(std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

AppDelegate::AppDelegate(BackendChoice::Choice backend, std::unique_ptr<X11InstanceLock> instanceLock)
    : backend_(std::move(backend)), instanceLock_(std::move(instanceLock)) {}

AppDelegate::~AppDelegate() { lifetime_.reset(); }

std::filesystem::path AppDelegate::configPath(const std::filesystem::path& home) { return qorl::configPath(home); }

std::optional<int> AppDelegate::applicationDidFinishLaunching() {
    runLoop_ = std::make_unique<QtRunLoop>();
    terminationSignals_ = watchTerminationSignals(*runLoop_, [](int) { QCoreApplication::exit(0); });
    const std::filesystem::path home = QDir::homePath().toStdString();
    configPath_ = configPath(home);
    mainMenu_ = makeEditMenu();
    // Started through `qorl`, which is what starts at login; this program itself when started directly.
    const QString command = qEnvironmentVariable("QORL_COMMAND", QApplication::applicationFilePath());
    loginItem_ = std::make_unique<XdgAutostart>(home / ".config/autostart/qorl.desktop", command.toStdString());

    launcher_ = std::make_unique<GioAppLauncher>();
    // Where no X display holds the one-copy lock, the session bus name does, taken before any key is bound.
    if (!instanceLock_) {
        if (const auto status = claimBusName()) return status;
    }
    desktop_ = startDesktop(
        backend_, DesktopContext{*runLoop_, &ConfigStore::writeToStandardError,
                                 DesktopEvents{guarded([this](int status) {
                                                   hotKeyManager_.reset();
                                                   QCoreApplication::exit(status);
                                               }),
                                               guarded([this] {
                                                   placer_.reset();
                                                   dispatcher_.reset();
                                               }),
                                               guarded([this] {
                                                   if (hotKeyManager_) makeDispatch();
                                               }),
                                               guarded([this] {
                                                   if (hotKeyManager_) hotKeyManager_->startTapIfNeeded();
                                               }),
                                               guarded([this](const std::string& id) {
                                                   if (desktopMenu_) desktopMenu_->choose(id);
                                               })}});
    if (const std::string line = desktop_->description(); !line.empty()) ConfigStore::writeToStandardError(line);
    if (desktop_->windowSystem()) makeDispatch();

    // Asked for at each attempt, so that a desktop whose door opens later (a socket that appears) hands out
    // taps from then on.
    KeyTapFactory keyTaps = [alive = std::weak_ptr<int>(lifetime_), this](KeyTapClient& client) -> KeyTapMade {
        if (!alive.lock() || !desktop_) return unexpected(std::string("the program is ending"));
        return desktop_->keyTaps()(client);
    };
    hotKeyManager_ = std::make_unique<HotKeyManager>(
        guarded([this](const ShortcutBinding& binding) { handle(binding); }), std::move(keyTaps), *runLoop_,
        &ConfigStore::writeToStandardError, guarded([this](const Layout& layout) { runLayout(layout); }));

    menuBarController_ = std::make_unique<MenuBarController>(
        configPath_, guarded([this](const ShortcutBinding& binding) { handle(binding); }),
        guarded([this] { showEditor(); }), guarded([this] {
            if (configStore_) configStore_->reload();
        }),
        MenuBarServices{*loginItem_,
                        [alive = std::weak_ptr<int>(lifetime_), this] { return alive.lock() && isTrusted(); },
                        guarded([this] {
                            if (WindowSystem* windows = desktop_ ? desktop_->windowSystem() : nullptr) {
                                windows->promptForAccess();
                            }
                        }),
                        [alive = std::weak_ptr<int>(lifetime_), this]() -> std::optional<std::string> {
                            if (!alive.lock()) return std::nullopt;
                            // What the desktop lacks (GNOME's extension) keeps every shortcut from working: that comes first.
                            if (auto lacking = desktop_ ? desktop_->notice() : std::nullopt) return lacking;
                            return hotKeyManager_ ? MenuContent::refusedShortcutsNotice(hotKeyManager_->unavailableShortcuts())
                                                  : std::nullopt;
                        }},
        guarded([this](const Layout& layout) { runLayout(layout); }),
        guarded([this](std::function<void(LayoutSaver)> read) {
            withWindowsRead([this, read = std::move(read)] {
                read(savingOpenWindows(desktop_->windowSystem(), QApplication::applicationName().toStdString(),
                                       [alive = std::weak_ptr<int>(lifetime_), this] {
                                           return alive.lock() ? configStore_.get() : nullptr;
                                       },
                                       &ConfigStore::writeToStandardError));
            });
        }));

    configStore_ = std::make_unique<ConfigStore>(
        configPath_,
        guarded([this](const QorlConfig& config) { applyConfig(config); }), *runLoop_);
    applyConfig(configStore_->currentConfig());
    configStore_->startWatching();
    // Where the desktop can show the menu itself, it does so whenever no tray host is there.
    if (desktop_->showsMenu()) desktopMenu_ = std::make_unique<DesktopMenu>(*desktop_, *menuBarController_);

    // Where the X display holds the one-copy lock, the bus name is taken once everything can answer, and
    // the keys work meanwhile, whatever the bus does.
    if (instanceLock_) startBusService();

    if (!isTrusted() && desktop_->windowSystem()) desktop_->windowSystem()->promptForAccess();

    if (!menuBarController_->isTrayAvailable() && !desktopMenu_) {
        // Where no window can be moved (labwc), the shortcuts do not work anyway, and the editor is what is left.
        ConfigStore::writeToStandardError(
            desktop_->windowSystem()
                ? "qorl: there is no system tray to show the menu in; the shortcuts still work, and they can be "
                  "changed in " + configPath_.string() + ", which is reloaded when it is saved\n"
                : "qorl: there is no system tray to show the menu in; `qorl edit` opens the editor\n");
    }
    return std::nullopt;
}

std::optional<int> AppDelegate::claimBusName() {
    startBusService();
    // No key is bound yet, so waiting here (a bounded time) holds up nothing.
    const std::optional<BusService::Problem> problem = busService_->waitForFirstAnswer();
    if (!problem) return std::nullopt;
    switch (problem->kind) {
    case BusService::Problem::Kind::nameTaken: {
        // Started again, as from the app grid or a launcher: the running copy answers with its editor; when it
        // cannot, this copy's one line says what runs.
        std::ostringstream unanswered;
        if (showRunningEditor(unanswered) == exitSuccess) return 0;
        ConfigStore::writeToStandardError("qorl: already running in this session; only one copy can run at a time\n");
        return 1;
    }
    case BusService::Problem::Kind::noAnswer:
        ConfigStore::writeToStandardError("qorl: " + problem->text +
                                          ", so this copy cannot make sure it is the only one; start qorl again once "
                                          "the session bus answers\n");
        return 1;
    case BusService::Problem::Kind::noBus:
        break;
    }
    return std::nullopt;
}

void AppDelegate::startBusService() {
    // Commands reach the running program through the session bus: `qorl run`, `qorl key`, other programs.
    busService_ = BusService::start(
        BusServiceHandlers{guarded([this](const ShortcutBinding& binding) { handle(binding); }),
                           [alive = std::weak_ptr<int>(lifetime_), this] {
                               return alive.lock() && configStore_ ? configStore_->currentConfig().shortcuts
                                                                   : std::vector<ShortcutBinding>{};
                           },
                           guarded([this] {
                               if (configStore_) configStore_->reload();
                           }),
                           guarded([this](const std::string& token) { showEditor(token); }), &logSentence,
                           [alive = std::weak_ptr<int>(lifetime_), this] {
                               return alive.lock() && configStore_ ? configStore_->currentConfig().layouts
                                                                   : std::vector<Layout>{};
                           },
                           guarded([this](const Layout& layout) { runLayout(layout); }),
                           [alive = std::weak_ptr<int>(lifetime_), this] {
                               WindowSystem* windows = alive.lock() && desktop_ ? desktop_->windowSystem() : nullptr;
                               return windows ? windows->windows() : std::vector<WindowInfo>{};
                           },
                           guarded([this](const LayoutSaveRequest& request, BusServiceHandlers::LayoutSaved saved) {
                               withWindowsRead([this, request, saved = std::move(saved)] {
                                   saved(saveOpenWindows(desktop_->windowSystem(),
                                                         QApplication::applicationName().toStdString(),
                                                         configStore_.get(), request, &ConfigStore::writeToStandardError));
                               });
                           })},
        *runLoop_);
}

void AppDelegate::applyConfig(const QorlConfig& config) {
    if (hotKeyManager_) hotKeyManager_->registerAll(config.shortcuts, config.layouts);
    if (menuBarController_) {
        menuBarController_->setShortcuts(config.shortcuts);
        menuBarController_->setLayouts(config.layouts);
    }
    if (desktopMenu_) desktopMenu_->refresh();
    if (placer_) placer_->configure(config);
}

void AppDelegate::makeDispatch() {
    placer_.reset();
    WindowSystem& windows = *desktop_->windowSystem();
    dispatcher_ = std::make_unique<ActionDispatcher>(windows);
    placer_ = std::make_unique<AppPlacer>(windows, *dispatcher_, *launcher_, *runLoop_,
                                          &ConfigStore::writeToStandardError);
    // At launch the store comes later and configures it then.
    if (configStore_) placer_->configure(configStore_->currentConfig());
}

bool AppDelegate::isTrusted() const {
    WindowSystem* windows = desktop_ ? desktop_->windowSystem() : nullptr;
    return windows && windows->isTrusted();
}

void AppDelegate::handle(const ShortcutBinding& binding) {
    if (!dispatcher_) return;
    // The configuration in force at the press: a reloaded file's settings count from the next one.
    const PlacementSettings settings =
        configStore_ ? placementSettings(configStore_->currentConfig()) : PlacementSettings{};
    if (desktop_->readsFocusedWindowAnyTime()) {
        dispatcher_->handle(binding, settings);
        return;
    }
    desktop_->withFocusedWindow(guarded([this, binding, settings] {
        if (dispatcher_) dispatcher_->handle(binding, settings);
    }));
}

void AppDelegate::runLayout(const Layout& layout) {
    if (!placer_) return;
    if (desktop_->readsFocusedWindowAnyTime()) {
        placer_->runLayout(layout);
        return;
    }
    desktop_->withFocusedWindow(guarded([this, layout] {
        if (placer_) placer_->runLayout(layout);
    }));
}

void AppDelegate::withWindowsRead(std::function<void()> act) {
    if (!desktop_) return;
    if (desktop_->readsFocusedWindowAnyTime()) {
        act();
        return;
    }
    desktop_->withFocusedWindow(guarded(std::move(act)));
}

void AppDelegate::showEditor(const std::string& activationToken) {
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
        // The editor asks for the windows while it waits, which a desktop that reports them only when asked cannot do.
        if (desktop_->windowSystem() && desktop_->readsFocusedWindowAnyTime()) {
            model->setOpenWindowPlaces([alive = std::weak_ptr<int>(lifetime_), this](double gaps) {
                WindowSystem* windows = alive.lock() && desktop_ ? desktop_->windowSystem() : nullptr;
                return windows ? placesOfOpenWindows(*windows, QApplication::applicationName().toStdString(), gaps,
                                                     &ConfigStore::writeToStandardError)
                               : std::vector<AppPlace>{};
            });
        }
        editorWindowController_ = std::make_unique<ConfigEditorWindowController>(
            std::move(model), guarded([this] { editorWindowController_.reset(); }));
        // The Edit menu's keys (undo, cut, copy, paste, select all, close) work in the editor window.
        editorWindowController_->window()->addActions(mainMenu_->actions());
    }
    QWidget* window = editorWindowController_->window();
    const bool wayland = QGuiApplication::platformName().startsWith("wayland");
    // Qt's Wayland activation takes the token from the environment, once.
    if (wayland && !activationToken.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    editorWindowController_->showWindow();
    if (!wayland && !activationToken.empty()) desktop_->activateForLaunch(window->winId(), activationToken);
}

}  // namespace qorl
