// The launch sequence and the callbacks between the parts.
#include "app/AppDelegate.hpp"

#include "app/EditMenu.hpp"
#include "app/MenuBarController.hpp"
#include "app/QtRunLoop.hpp"
#include "platform/linux/XdgAutostart.hpp"
#include "platform/x11/X11InstanceLock.hpp"

#include <QApplication>
#include <QDir>
#include <QMenu>

#include <iostream>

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

std::filesystem::path AppDelegate::configPath(const std::filesystem::path& home) {
    return home / ".config/qorl/config.json";
}

void AppDelegate::applicationDidFinishLaunching() {
    const std::filesystem::path home = QDir::homePath().toStdString();
    configPath_ = configPath(home);
    runLoop_ = std::make_unique<QtRunLoop>();
    mainMenu_ = makeEditMenu();
    loginItem_ = std::make_unique<XdgAutostart>(home / ".config/autostart/qorl.desktop",
                                                QApplication::applicationFilePath().toStdString());

    menuBarController_ = std::make_unique<MenuBarController>(
        configPath_, guarded([this](const ShortcutBinding& binding) { handle(binding); }),
        guarded([this] { showEditor(); }), guarded([] {}),
        MenuBarServices{*loginItem_, [] { return true; }, [] {}});

    if (!menuBarController_->isTrayAvailable()) {
        std::cerr << "qorl: there is no system tray to show the menu in; the shortcuts still work, and "
                     "they can be changed in "
                  << configPath_.string() << ", which is reloaded when it is saved\n"
                  << std::flush;
    }
}

void AppDelegate::handle(const ShortcutBinding&) {}

void AppDelegate::showEditor() {}

}  // namespace qorl
