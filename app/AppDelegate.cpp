// The launch sequence and the callbacks between the parts.
#include "app/AppDelegate.hpp"

#include "actions/ActionDispatcher.hpp"
#include "actions/AppPlacer.hpp"
#include "app/BusService.hpp"
#include "app/EditMenu.hpp"
#include "app/EditorOpening.hpp"
#include "app/MenuBarController.hpp"
#include "app/MenuContent.hpp"
#include "app/QtRunLoop.hpp"
#include "config/ConfigLocation.hpp"
#include "config/ConfigStore.hpp"
#include "editor/ConfigEditorWindowController.hpp"
#include "editor/QtKeyInterceptor.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/gnome/GnomeKeyTap.hpp"
#include "platform/gnome/GnomeShell.hpp"
#include "platform/gnome/GnomeWindowSystem.hpp"
#include "platform/kwin/KWinBackend.hpp"
#include "platform/linux/GioAppLauncher.hpp"
#include "platform/linux/TerminationSignals.hpp"
#include "platform/linux/XdgAutostart.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/I3SocketPath.hpp"
#include "platform/x11/X11InstanceLock.hpp"
#include "platform/x11/X11KeyTap.hpp"
#include "platform/PrivateFolders.hpp"
#include "platform/Subscription.hpp"
#include "platform/x11/X11WindowSystem.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/SwayKeyTap.hpp"
#include "platform/sway/SwayWindowSystem.hpp"

#include <QApplication>
#include <QDir>
#include <QMenu>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace qorl {

namespace {

// A backend's sentence as a line of the log, the program's name first.
void logSentence(const std::string& sentence) { ConfigStore::writeToStandardError("qorl: " + sentence + "\n"); }
// A backend's line that names the program itself.
void logLine(const std::string& line) { ConfigStore::writeToStandardError(line + "\n"); }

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

bool AppDelegate::applicationDidFinishLaunching() {
    runLoop_ = std::make_unique<QtRunLoop>();
    terminationSignals_ = watchTerminationSignals(*runLoop_, [](int) { QCoreApplication::exit(0); });
    const std::filesystem::path home = QDir::homePath().toStdString();
    configPath_ = configPath(home);
    mainMenu_ = makeEditMenu();
    // Started through `qorl`, which is what starts at login; this program itself when started directly.
    const QString command = qEnvironmentVariable("QORL_COMMAND", QApplication::applicationFilePath());
    loginItem_ = std::make_unique<XdgAutostart>(home / ".config/autostart/qorl.desktop", command.toStdString());

    launcher_ = std::make_unique<GioAppLauncher>();
    // Until a backend makes its own: on X11, what no display connection means.
    keyTaps_ = noKeyTaps(std::string(x11NoKeyTap));
    switch (backend_.backend) {
    case BackendChoice::Backend::sway:
        if (!claimBusName()) return false;
        startSway();
        break;
    case BackendChoice::Backend::kwin:
        if (!claimBusName()) return false;
        startKWin();
        break;
    case BackendChoice::Backend::gnome:
        if (!claimBusName()) return false;
        startGnome();
        break;
    case BackendChoice::Backend::x11:
    case BackendChoice::Backend::unsupportedWayland:
        startX11();
        break;
    }
    if (windowSystem_) makeDispatch();

    hotKeyManager_ = std::make_unique<HotKeyManager>(
        guarded([this](const ShortcutBinding& binding) { handle(binding); }), keyTaps_, *runLoop_,
        &ConfigStore::writeToStandardError, guarded([this](const Layout& layout) { runLayout(layout); }));

    menuBarController_ = std::make_unique<MenuBarController>(
        configPath_, guarded([this](const ShortcutBinding& binding) { handle(binding); }),
        guarded([this] { showEditor(); }), guarded([this] {
            if (configStore_) configStore_->reload();
        }),
        MenuBarServices{*loginItem_,
                        [alive = std::weak_ptr<int>(lifetime_), this] { return alive.lock() && isTrusted(); },
                        guarded([this] {
                            if (windowSystem_) windowSystem_->promptForAccess();
                        }),
                        [alive = std::weak_ptr<int>(lifetime_), this]() -> std::optional<std::string> {
                            if (!alive.lock()) return std::nullopt;
                            // Without GNOME's extension no shortcut is taken at all: that comes first.
                            if (auto extension = gnome_ ? gnome_->notice() : std::nullopt) return extension;
                            return hotKeyManager_ ? MenuContent::refusedShortcutsNotice(hotKeyManager_->unavailableShortcuts())
                                                  : std::nullopt;
                        }},
        guarded([this](const Layout& layout) { runLayout(layout); }));

    configStore_ = std::make_unique<ConfigStore>(
        configPath_,
        guarded([this](const QorlConfig& config) { applyConfig(config); }), *runLoop_);
    applyConfig(configStore_->currentConfig());
    configStore_->startWatching();

    // Where the X display holds the one-copy lock, the bus name is taken once everything can answer, and
    // the keys work meanwhile, whatever the bus does.
    if (instanceLock_) startBusService();

    if (!isTrusted() && windowSystem_) {
        windowSystem_->promptForAccess();
    }

    if (!menuBarController_->isTrayAvailable()) {
        ConfigStore::writeToStandardError("qorl: there is no system tray to show the menu in; the shortcuts still "
                                          "work, and they can be changed in " +
                                          configPath_.string() + ", which is reloaded when it is saved\n");
    }
    return true;
}

void AppDelegate::startX11() {
    const BackendChoice::Environment environment = BackendChoice::processEnvironment();
    // One connection for the key grabs and the window actions, so that a key press and the window events
    // before it arrive in the server's order. Without it (the display went away since start) every
    // shortcut does nothing, as it would without permission.
    connection_ = x11::X11Connection::open();
    if (!connection_) return;
    connectionWatch_ = connection_->watch(*runLoop_);
    // Subscribed before the key tap, so that the listener is gone before it would report a tap that
    // cannot be made again.
    connectionLost_ = connection_->onBroken(guarded([this] {
        ConfigStore::writeToStandardError("qorl: the connection to the X display was lost; quitting\n");
        hotKeyManager_.reset();
        QCoreApplication::exit(1);
    }));
    keyTaps_ = x11KeyTapFactory(*connection_);

    // i3 leaves tiled windows where its layout puts them, whatever EWMH asks: there the windows move
    // through its IPC, and the keys stay X11 grabs.
    auto i3Socket = x11::i3SocketPath(*connection_);
    if (!i3Socket) {
        const QString named = qEnvironmentVariable("I3SOCK");
        if (!named.isEmpty() && std::filesystem::exists(named.toStdString())) i3Socket = named.toStdString();
    }
    if (i3Socket && connectToI3(*i3Socket)) {
        ConfigStore::writeToStandardError(BackendChoice::describeI3(*i3Socket, environment));
        return;
    }
    ConfigStore::writeToStandardError(BackendChoice::describe(backend_, environment));
    windowSystem_ = std::make_unique<x11::X11WindowSystem>(*connection_, *runLoop_);
}

bool AppDelegate::connectToI3(const std::string& socketPath) {
    auto connected = sway::I3IpcClient::connect(socketPath, *runLoop_);
    if (!connected) {
        ConfigStore::writeToStandardError("qorl: cannot reach i3 through " + socketPath + ": " + connected.error() +
                                          "; moving windows the X11 way, which i3 ignores for tiled windows\n");
        return false;
    }
    placer_.reset();
    dispatcher_.reset();
    windowSystem_.reset();
    ipcClosed_.reset();
    ipc_ = std::move(connected).value();
    // i3 closes its socket when it restarts in place, keeping its windows: the program connects again.
    ipcClosed_ = ipc_->onClosed(guarded([this, socketPath](const std::string&) {
        ConfigStore::writeToStandardError("qorl: i3's socket closed; connecting again\n");
        reconnect_ = runLoop_->repeatEvery(std::chrono::seconds(1), guarded([this, socketPath] {
            if (!std::filesystem::exists(socketPath) || !connectToI3(socketPath)) return;
            reconnect_.reset();
            ConfigStore::writeToStandardError("qorl: connected to i3 again\n");
        }));
    }));
    windowSystem_ = std::make_unique<sway::SwayWindowSystem>(*ipc_, *runLoop_, &logSentence, sway::Dialect::i3);
    // Made here again after a reconnection; the first time, by the launch that follows.
    if (hotKeyManager_) makeDispatch();
    return true;
}

void AppDelegate::startSway() {
    auto connected = sway::I3IpcClient::connect(backend_.socketPath, *runLoop_);
    if (!connected) {
        keyTaps_ = noKeyTaps("cannot reach sway through " + backend_.socketPath + ": " + connected.error() +
                             " The shortcuts do nothing until qorl-tray is started again with sway running.");
        return;
    }
    ipc_ = std::move(connected).value();
    ipcClosed_ = ipc_->onClosed(guarded([this](const std::string&) {
        ConfigStore::writeToStandardError("qorl: sway has ended; quitting\n");
        hotKeyManager_.reset();
        QCoreApplication::exit(0);
    }));
    windowSystem_ = std::make_unique<sway::SwayWindowSystem>(*ipc_, *runLoop_, &logSentence);
    // Noted where the session's other runtime files are, by sway instance: a new sway starts with none.
    // Only in a runtime folder nobody else can write to, since a new run unbinds what the note names.
    std::filesystem::path leftovers;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        !runtime.isEmpty() && isPrivateFolder(runtime.toStdString())) {
        leftovers = std::filesystem::path(runtime.toStdString()) /
                    ("qorl-bindings-" + std::filesystem::path(backend_.socketPath).filename().string());
    }
    keyTaps_ = sway::swayKeyTapFactory(*ipc_, leftovers, &ConfigStore::writeToStandardError);
    ConfigStore::writeToStandardError(BackendChoice::describe(backend_, {}));
}

bool AppDelegate::claimBusName() {
    startBusService();
    // No key is bound yet, so waiting here (a bounded time) holds up nothing.
    const std::optional<BusService::Problem> problem = busService_->waitForFirstAnswer();
    if (!problem) return true;
    switch (problem->kind) {
    case BusService::Problem::Kind::nameTaken:
        ConfigStore::writeToStandardError("qorl: already running in this session; only one copy can run at a time\n");
        return false;
    case BusService::Problem::Kind::noAnswer:
        ConfigStore::writeToStandardError("qorl: " + problem->text +
                                          ", so this copy cannot make sure it is the only one; start qorl again once "
                                          "the session bus answers\n");
        return false;
    case BusService::Problem::Kind::noBus:
        break;
    }
    return true;
}

void AppDelegate::startKWin() {
    auto windows = std::make_unique<kwin::KWinWindowSystem>(*runLoop_);
    // KWin loads the script from a path, so it must be a folder nobody else can put a file or a link into:
    // the runtime folder when it is ours alone, else a folder made for this run.
    std::filesystem::path folder = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (folder.empty() || !isPrivateFolder(folder)) {
        auto made = RunFolder::make("qorl-kwin-");
        if (!made) {
            windowSystem_ = std::move(windows);
            keyTaps_ = noKeyTaps("cannot make a folder for KWin's script (" + made.error() +
                                 "), so no shortcut or action can work; set XDG_RUNTIME_DIR to a folder only you can "
                                 "write to");
            return;
        }
        kwinFolder_ = std::move(made).value();
        folder = kwinFolder_->path();
    }
    kwin_ = std::make_unique<kwin::KWinBackend>(*windows, *runLoop_, folder, &logLine);
    windowSystem_ = std::move(windows);
    // Also when the start failed: the listener's line then says why no shortcut works.
    keyTaps_ = kwin_->keyTaps();
    if (!kwin_->start()) return;
    ConfigStore::writeToStandardError(BackendChoice::describe(backend_, {}));
}

void AppDelegate::startGnome() {
    gnome_ = std::make_unique<gnome::GnomeShell>(&logLine);
    auto windows = std::make_unique<gnome::GnomeWindowSystem>(*gnome_, &logLine);
    keyTaps_ = gnome::gnomeKeyTaps(*gnome_, *windows, &logLine);
    // The shortcuts are taken again as soon as the extension is back, not at the next retry.
    gnomeStarted_ = gnome_->onStarted(guarded([this] {
        if (hotKeyManager_) hotKeyManager_->startTapIfNeeded();
    }));
    windowSystem_ = std::move(windows);
    ConfigStore::writeToStandardError(BackendChoice::describe(backend_, {}));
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
                           guarded([this] { showEditor(); }), &logSentence,
                           [alive = std::weak_ptr<int>(lifetime_), this] {
                               return alive.lock() && configStore_ ? configStore_->currentConfig().layouts
                                                                   : std::vector<Layout>{};
                           },
                           guarded([this](const Layout& layout) { runLayout(layout); }),
                           [alive = std::weak_ptr<int>(lifetime_), this] {
                               return alive.lock() && windowSystem_ ? windowSystem_->windows()
                                                                    : std::vector<WindowInfo>{};
                           }},
        *runLoop_);
}

void AppDelegate::applyConfig(const QorlConfig& config) {
    if (hotKeyManager_) hotKeyManager_->registerAll(config.shortcuts, config.layouts);
    if (menuBarController_) {
        menuBarController_->setShortcuts(config.shortcuts);
        menuBarController_->setLayouts(config.layouts);
    }
    if (placer_) placer_->configure(config);
}

void AppDelegate::makeDispatch() {
    placer_.reset();
    dispatcher_ = std::make_unique<ActionDispatcher>(*windowSystem_);
    placer_ = std::make_unique<AppPlacer>(*windowSystem_, *dispatcher_, *launcher_, *runLoop_,
                                          &ConfigStore::writeToStandardError);
    // At launch the store comes later and configures it then.
    if (configStore_) placer_->configure(configStore_->currentConfig());
}

bool AppDelegate::isTrusted() const { return windowSystem_ && windowSystem_->isTrusted(); }

void AppDelegate::handle(const ShortcutBinding& binding) {
    if (!dispatcher_) return;
    // The configuration in force at the press: a reloaded file's settings count from the next one.
    const PlacementSettings settings =
        configStore_ ? placementSettings(configStore_->currentConfig()) : PlacementSettings{};
    // On KWin the window and the screens are known only while its script reports them.
    if (kwin_) {
        kwin_->withActiveWindow(guarded([this, binding, settings] {
            if (dispatcher_) dispatcher_->handle(binding, settings);
        }));
        return;
    }
    dispatcher_->handle(binding, settings);
}

void AppDelegate::runLayout(const Layout& layout) {
    if (!placer_) return;
    // On KWin the screens are known only while its script reports them.
    if (kwin_) {
        kwin_->withActiveWindow(guarded([this, layout] {
            if (placer_) placer_->runLayout(layout);
        }));
        return;
    }
    placer_->runLayout(layout);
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
