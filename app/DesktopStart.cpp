// The one place that knows the desktops by name: each backend's start, by the choice made at launch.
#include "app/DesktopStart.hpp"

#include "platform/gnome/GnomeDesktop.hpp"
#include "platform/hyprland/HyprlandDesktop.hpp"
#include "platform/kwin/KWinDesktop.hpp"
#include "platform/labwc/LabwcDesktop.hpp"
#include "platform/sway/SwayDesktop.hpp"
#include "platform/wayfire/WayfireDesktop.hpp"
#include "platform/x11/X11Desktop.hpp"

namespace qorl {

std::unique_ptr<Desktop> startDesktop(const BackendChoice::Choice& choice, const DesktopContext& context) {
    using Backend = BackendChoice::Backend;
    switch (choice.backend) {
    case Backend::sway: return sway::startSwayDesktop(context, choice.socketPath);
    case Backend::hyprland: return hyprland::startHyprlandDesktop(context, choice.socketPath);
    case Backend::wayfire: return wayfire::startWayfireDesktop(context, choice.socketPath);
    case Backend::kwin: return kwin::startKWinDesktop(context);
    case Backend::gnome: return gnome::startGnomeDesktop(context);
    case Backend::labwc: return labwc::startLabwcDesktop(context);
    case Backend::x11:
    case Backend::unsupportedWayland: break;
    }
    return x11::startX11Desktop(context);
}

}  // namespace qorl
