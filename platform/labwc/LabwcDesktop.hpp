// The labwc desktop: no program may move a window or take a shortcut there, so only the tray and the editor run.
#pragma once

#include "platform/Desktop.hpp"

#include <memory>

namespace qorl::labwc {

// No window system; the key taps' one line says why no shortcut works and points to `qorl export labwc`,
// which turns the shortcuts and app rules into labwc's own keybinds and window rules.
std::unique_ptr<Desktop> startLabwcDesktop(const DesktopContext& context);

}  // namespace qorl::labwc
