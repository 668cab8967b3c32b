// What the GNOME Shell extension reports: the focused window and every monitor with its work area.
#pragma once

#include "common/Expected.hpp"
#include "platform/JsonReport.hpp"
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

// A window as the app rules see it, with Mutter's id.
using GnomeAppWindow = ReportedAppWindow;

// The extension's report, or a sentence saying what is wrong with it.
Expected<GnomeContext, std::string> readContext(std::string_view json);
// The extension's list of windows, the most recently used first.
Expected<std::vector<GnomeAppWindow>, std::string> readWindows(std::string_view json);

// The report of a window that has appeared: its context (the window being the new one) and the window.
struct AppearedWindow {
    GnomeContext context;
    GnomeAppWindow window;
};
Expected<AppearedWindow, std::string> readAppeared(std::string_view json);

}  // namespace qorl::gnome
