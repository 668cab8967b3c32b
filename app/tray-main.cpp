// Process entry: chooses the desktop, claims it for this program, then runs the application.
#include "app/AppDelegate.hpp"
#include "app/BackendChoice.hpp"
#include "app/Commands.hpp"
#include "platform/linux/SessionBusClient.hpp"
#include "platform/linux/TerminationSignals.hpp"
#include "platform/x11/X11InstanceLock.hpp"

#include <QApplication>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The X display's claim, or nothing with the reason written, when this copy must not run; `handedOver` is set
// when another copy runs there and has brought up its editor instead.
std::unique_ptr<qorl::X11InstanceLock> claimDisplay(bool& handedOver) {
    auto lock = qorl::X11InstanceLock::acquire();
    if (lock) return std::move(lock).value();
    const auto& error = lock.error();
    if (error.failure == qorl::X11InstanceLock::Failure::heldByAnother) {
        // Started again, as from the app grid or a launcher: the running copy answers with its editor.
        // When it cannot (off the bus, a token refused), this copy's one line says what runs.
        std::ostringstream unanswered;
        handedOver = qorl::showRunningEditor(unanswered) == qorl::exitSuccess;
        if (!handedOver) {
            std::cerr << "qorl: already running on display " << error.display << "; only one copy can run at a time\n";
        }
    } else if (error.display.empty()) {
        std::cerr << "qorl: needs an X11 display, but DISPLAY is not set\n";
    } else {
        std::cerr << "qorl: needs an X11 display, but cannot connect to " << error.display << '\n';
    }
    return nullptr;
}

// Whether a program owns the name on the session bus and answers, within a bound.
bool answersOnSessionBus(const std::string& name) {
    const qorl::BusCall ping{name, "/", "org.freedesktop.DBus.Peer", "Ping", {}};
    return qorl::callOnSessionBus(ping, std::chrono::milliseconds(1000)).hasValue();
}

}  // namespace

int main(int argc, char* argv[]) {
    // The application takes these as events, so that it ends through its destructors (on sway, that
    // removes its key bindings).
    qorl::holdTerminationSignals();
    const qorl::BackendChoice::Environment environment = qorl::BackendChoice::processEnvironment();
    auto choice = qorl::BackendChoice::choose(environment);
    std::unique_ptr<qorl::X11InstanceLock> lock;
    switch (choice.backend) {
    case qorl::BackendChoice::Backend::x11: {
        // Qt would abort without a display, and a second copy would fight the first for the same keys:
        // both are checked before Qt starts, with a sentence the user can act on.
        bool handedOver = false;
        lock = claimDisplay(handedOver);
        if (!lock) return handedOver ? 0 : 1;
        // The shortcuts are X11 key grabs, so Qt must talk to the same X server.
        qputenv("QT_QPA_PLATFORM", "xcb");
        break;
    }
    case qorl::BackendChoice::Backend::unsupportedWayland:
        // KWin and GNOME Shell are known by their names on the session bus; asked before Qt, which cannot
        // start on every Wayland compositor, and could not without a display of any kind.
        if (answersOnSessionBus("org.kde.KWin")) {
            choice.backend = qorl::BackendChoice::Backend::kwin;
        } else if (answersOnSessionBus("org.gnome.Shell")) {
            choice.backend = qorl::BackendChoice::Backend::gnome;
        } else {
            std::cerr << qorl::BackendChoice::whyNotHere(environment);
            return 1;
        }
        [[fallthrough]];
    case qorl::BackendChoice::Backend::sway:
    case qorl::BackendChoice::Backend::hyprland:
    case qorl::BackendChoice::Backend::wayfire:
    case qorl::BackendChoice::Backend::kwin:
    case qorl::BackendChoice::Backend::gnome:
    case qorl::BackendChoice::Backend::labwc:
        // The tray and the editor are Wayland clients; through Xwayland when Qt's Wayland platform is missing.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "wayland;xcb");
        break;
    }

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    qorl::AppDelegate appDelegate(choice, std::move(lock));
    if (const auto status = appDelegate.applicationDidFinishLaunching()) return *status;
    return QApplication::exec();
}
