// Process entry: claims the X display for this program, then runs the application.
#include "app/AppDelegate.hpp"
#include "platform/x11/X11InstanceLock.hpp"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[]) {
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

    qorl::AppDelegate appDelegate(std::move(lock).value());
    appDelegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
