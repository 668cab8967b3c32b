// Which desktop the tray program works with, chosen once at start from the environment.
#include "app/BackendChoice.hpp"

namespace qorl::BackendChoice {
namespace {

std::string valueOf(const Environment& environment, std::string_view name) {
    return environment(name).value_or("");
}

}  // namespace

Backend choose(const Environment& environment) {
    // A Wayland session keeps its X11 display for older programs only: grabs there see none of the keys
    // typed into Wayland windows, and moves reach none of them.
    const bool wayland = !valueOf(environment, "WAYLAND_DISPLAY").empty() ||
                         valueOf(environment, "XDG_SESSION_TYPE") == "wayland";
    return wayland ? Backend::unsupportedWayland : Backend::x11;
}

std::string describe(Backend backend, const Environment& environment) {
    switch (backend) {
    case Backend::x11:
        return "qorl: working with the X11 display " + valueOf(environment, "DISPLAY") + "\n";
    case Backend::unsupportedWayland:
        break;
    }
    return "qorl: this is a Wayland session, where no program can take global shortcuts or move the windows "
           "of other programs by itself, and Quoril does not yet work with this compositor. Log in to an X11 "
           "session to use it, or bind keys in your desktop's own settings to commands such as "
           "`qorl run half left`.\n";
}

}  // namespace qorl::BackendChoice
