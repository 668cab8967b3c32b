// The one place that knows the desktops by name: the chosen one started.
#pragma once

#include "app/BackendChoice.hpp"
#include "platform/Desktop.hpp"

#include <memory>

namespace qorl {

// Starts the desktop the process entry chose; a Wayland desktop without a backend never gets here.
std::unique_ptr<Desktop> startDesktop(const BackendChoice::Choice& choice, const DesktopContext& context);

}  // namespace qorl
