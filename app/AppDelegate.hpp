// The application controller: creates every long-lived part, wires them together, and carries out shortcuts.
#pragma once

#include "actions/ConfigModels.hpp"
#include "app/BackendChoice.hpp"
#include "app/BusService.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMenu;

namespace qorl {

class ActionDispatcher;
class AppLauncher;
class AppPlacer;
class ConfigEditorWindowController;
class ConfigStore;
class DesktopMenu;
class HotKeyManager;
class LoginItem;
class MenuBarController;
class QtRunLoop;
class Desktop;
class RunLoopRegistration;
class X11InstanceLock;

class AppDelegate {
public:
    // Works with the desktop chosen; on X11, takes over the claim on the display that the process entry made.
    AppDelegate(BackendChoice::Choice backend, std::unique_ptr<X11InstanceLock> instanceLock);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Creates the parts and connects them; runs once, inside a running QApplication. An exit status when the
    // program must end at once: on a desktop where the session bus name is the one-copy lock, another copy
    // holds it (0 once that copy has brought up its editor instead).
    std::optional<int> applicationDidFinishLaunching();

    // Carries out one binding on the focused window.
    void handle(const ShortcutBinding& binding);

    // Places the windows of the layout's apps.
    void runLayout(const Layout& layout);

    // The config file of a user whose home directory is the given one.
    static std::filesystem::path configPath(const std::filesystem::path& home);

private:
    // The one-copy lock where no X display holds it: the session bus name, taken before any key is bound; an
    // exit status when this copy must not run.
    std::optional<int> claimBusName();
    void startBusService();
    // The loaded or reloaded file's shortcuts, layouts and app rules put in force.
    void applyConfig(const QorlConfig& config);
    // The dispatch and the app rules on the window system in use now, made again with it.
    void makeDispatch();
    // Brings up the editor, raised and focused; with a launch's activation token or startup id, handed to the
    // desktop so that it lets the window take the focus.
    void showEditor(const std::string& activationToken = {});
    // Runs `act` once the windows and the screens can be read: at once, or once the desktop has reported them.
    void withWindowsRead(std::function<void()> act);
    bool isTrusted() const;

    // A callback for another part: does nothing once this controller is gone.
    template <typename Function>
    auto guarded(Function function);

    // Reset first thing in the destructor, so that no callback reaches a half-destroyed controller.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    // Declared in the order of creation. Members are destroyed in reverse, so every part goes before
    // what it was given: the store, menu and listener before the window actions, those before the
    // desktop, and the run loop and the claim on the display last of all.
    BackendChoice::Choice backend_;
    std::unique_ptr<X11InstanceLock> instanceLock_;
    std::unique_ptr<QtRunLoop> runLoop_;
    std::unique_ptr<RunLoopRegistration> terminationSignals_;
    std::filesystem::path configPath_;
    std::unique_ptr<QMenu> mainMenu_;
    std::unique_ptr<LoginItem> loginItem_;
    // The window system and the key taps; every part below uses them.
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<AppLauncher> launcher_;
    std::unique_ptr<ActionDispatcher> dispatcher_;  // holds the restore and cycle memories
    std::unique_ptr<AppPlacer> placer_;             // uses the dispatcher and the window system
    std::unique_ptr<HotKeyManager> hotKeyManager_;
    std::unique_ptr<MenuBarController> menuBarController_;
    std::unique_ptr<DesktopMenu> desktopMenu_;  // the tray's menu in the desktop's own place; uses the two above
    std::unique_ptr<ConfigStore> configStore_;
    std::unique_ptr<BusService> busService_;
    // Present exactly while an editor window exists; destroyed first, while what it was given exists.
    std::unique_ptr<ConfigEditorWindowController> editorWindowController_;
};

}  // namespace qorl
