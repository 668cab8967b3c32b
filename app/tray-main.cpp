// Process entry: claims the X display for this program, then runs the application.
#include "app/AppDelegate.hpp"
#include "app/BackendChoice.hpp"
#include "platform/x11/X11InstanceLock.hpp"

#include <QApplication>

#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[]) {
    const qorl::BackendChoice::Environment environment = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    const auto backend = qorl::BackendChoice::choose(environment);
    if (backend == qorl::BackendChoice::Backend::unsupportedWayland) {
        std::cerr << qorl::BackendChoice::describe(backend, environment);
        return 1;
    }

    // Qt would abort without a display, and a second copy would fight the first for the same keys:
    // both are checked before Qt starts, with a sentence the user can act on.
    auto lock = qorl::X11InstanceLock::acquire();
    if (!lock) {
        const auto& error = lock.error();
        if (error.failure == qorl::X11InstanceLock::Failure::heldByAnother) {
            std::cerr << "qorl: already running on display " << error.display << "; only one copy can run at a time\n";
        } else if (error.display.empty()) {
            std::cerr << "qorl: needs an X11 display, but DISPLAY is not set\n";
        } else {
            std::cerr << "qorl: needs an X11 display, but cannot connect to " << error.display << '\n';
        }
        return 1;
    }

    // The shortcuts are X11 key grabs, so Qt must talk to the same X server.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    std::cerr << qorl::BackendChoice::describe(backend, environment);
    qorl::AppDelegate appDelegate(std::move(lock).value());
    appDelegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
