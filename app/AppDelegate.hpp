// The application controller: creates every long-lived part, wires them together, and carries out shortcuts.
#pragma once

#include "actions/ConfigModels.hpp"
#include "app/BackendChoice.hpp"
#include "app/BusService.hpp"
#include "platform/KeyTap.hpp"

#include <filesystem>
#include <memory>
#include <string>

class QMenu;

namespace qorl {

class ActionDispatcher;
class AppLauncher;
class AppPlacer;
class ConfigEditorWindowController;
class ConfigStore;
class HotKeyManager;
class LoginItem;
class MenuBarController;
class QtRunLoop;
class RunFolder;
class RunLoopRegistration;
class Subscription;
class WindowSystem;
class X11InstanceLock;
namespace gnome {
class GnomeShell;
}  // namespace gnome
namespace kwin {
class KWinBackend;
}  // namespace kwin
namespace sway {
class I3IpcClient;
}  // namespace sway
namespace x11 {
class X11Connection;
}  // namespace x11

class AppDelegate {
public:
    // Works with the desktop chosen; on X11, takes over the claim on the display that the process entry made.
    AppDelegate(BackendChoice::Choice backend, std::unique_ptr<X11InstanceLock> instanceLock);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Creates the parts and connects them; runs once, inside a running QApplication. False when the
    // program must end at once: on a desktop where the session bus name is the one-copy lock, another
    // copy holds it.
    bool applicationDidFinishLaunching();

    // Carries out one binding on the focused window.
    void handle(const ShortcutBinding& binding);

    // Places the windows of the layout's apps.
    void runLayout(const Layout& layout);

    // The config file of a user whose home directory is the given one.
    static std::filesystem::path configPath(const std::filesystem::path& home);

private:
    // The desktop's key taps and window actions; without them every shortcut does nothing.
    void startX11();
    void startSway();
    void startKWin();
    void startGnome();
    // The one-copy lock where no X display holds it: the session bus name, taken before any key is bound.
    bool claimBusName();
    // Window actions through i3's IPC socket; false, with the reason written, when it cannot be reached.
    bool connectToI3(const std::string& socketPath);
    void startBusService();
    // The loaded or reloaded file's shortcuts, layouts and app rules put in force.
    void applyConfig(const QorlConfig& config);
    // The dispatch and the app rules on the window system in use now, made again with it.
    void makeDispatch();
    void showEditor();
    bool isTrusted() const;

    // A callback for another part: does nothing once this controller is gone.
    template <typename Function>
    auto guarded(Function function);

    // Reset first thing in the destructor, so that no callback reaches a half-destroyed controller.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    // Declared in the order of creation. Members are destroyed in reverse, so every part goes before
    // what it was given: the store, menu and listener before the window actions, those before the X
    // connection, and the run loop and the claim on the display last of all.
    BackendChoice::Choice backend_;
    std::unique_ptr<X11InstanceLock> instanceLock_;
    std::unique_ptr<QtRunLoop> runLoop_;
    std::unique_ptr<RunLoopRegistration> terminationSignals_;
    std::filesystem::path configPath_;
    std::unique_ptr<QMenu> mainMenu_;
    std::unique_ptr<LoginItem> loginItem_;
    // On X11, the display; on sway, and for i3's window actions, the IPC connection.
    std::unique_ptr<x11::X11Connection> connection_;
    std::unique_ptr<RunLoopRegistration> connectionWatch_;
    std::unique_ptr<Subscription> connectionLost_;
    std::unique_ptr<sway::I3IpcClient> ipc_;
    std::unique_ptr<Subscription> ipcClosed_;
    std::unique_ptr<RunLoopRegistration> reconnect_;
    std::unique_ptr<gnome::GnomeShell> gnome_;  // the extension's link, used by the window system below
    std::unique_ptr<Subscription> gnomeStarted_;
    std::unique_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<RunFolder> kwinFolder_;  // KWin's script when the runtime folder is not private; outlives the backend
    std::unique_ptr<kwin::KWinBackend> kwin_;  // uses the window system above
    KeyTapFactory keyTaps_;
    std::unique_ptr<AppLauncher> launcher_;
    std::unique_ptr<ActionDispatcher> dispatcher_;  // holds the restore and cycle memories
    std::unique_ptr<AppPlacer> placer_;             // uses the dispatcher and the window system
    std::unique_ptr<HotKeyManager> hotKeyManager_;
    std::unique_ptr<MenuBarController> menuBarController_;
    std::unique_ptr<ConfigStore> configStore_;
    std::unique_ptr<BusService> busService_;
    // Present exactly while an editor window exists; destroyed first, while what it was given exists.
    std::unique_ptr<ConfigEditorWindowController> editorWindowController_;
};

}  // namespace qorl
