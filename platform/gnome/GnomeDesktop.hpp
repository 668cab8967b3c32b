// The GNOME Shell desktop: the program's own Shell extension, over the session bus.
#pragma once

#include "platform/Desktop.hpp"

#include <memory>

namespace qorl::gnome {

// Links to the extension; when it answers again (turned on, the Shell back), the desktop tells that keys can
// be taken at once. While it does not answer, the menu's notice says what to do.
std::unique_ptr<Desktop> startGnomeDesktop(const DesktopContext& context);

}  // namespace qorl::gnome
