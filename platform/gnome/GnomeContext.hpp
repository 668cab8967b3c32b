// What the GNOME Shell extension reports: the focused window and every monitor with its work area.
#pragma once

#include "common/Expected.hpp"
#include "platform/WindowSystem.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::gnome {

struct GnomeWindow {
    std::string id;  // Mutter's window id, never given to another window
    Frame frame;
    bool fullScreen = false;
    bool maximized = false;
};

struct GnomeContext {
    // Nothing for no focused window, or one that is no window to place (the desktop, a panel, a menu).
    std::optional<GnomeWindow> window;
    // The primary monitor first, the others in the Shell's order.
    std::vector<Screen> screens;
};

// The extension's report, or a sentence saying what is wrong with it.
Expected<GnomeContext, std::string> readContext(std::string_view json);

}  // namespace qorl::gnome
