// One desktop the program works with: its window system, its key taps, the line that names it, and how it ends.
#pragma once

#include "platform/KeyTap.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qorl {

// What a desktop tells the program over its life, always from the run loop and never from inside a call of
// the program's. Each may be empty.
struct DesktopEvents {
    // The desktop is gone for good (the display was lost, the compositor ended): the program ends with this
    // exit status. The desktop has already written its line saying so.
    std::function<void(int status)> ended;
    // The window system is about to be replaced (i3 restarting in place): whatever uses it lets go of it now.
    std::function<void()> windowSystemLeaving;
    // A window system is in place where there was none or another one (see windowSystemLeaving).
    std::function<void()> windowSystemArrived;
    // The desktop can take shortcuts now (its extension or socket is back): the listener tries at once
    // instead of at its next retry.
    std::function<void()> keysAvailable;
    // An item of the menu the desktop shows itself (showMenu) was chosen: its id, as written in the menu.
    std::function<void(const std::string& id)> menuChosen;
};

// What every desktop's start is given; the run loop outlives the desktop.
struct DesktopContext {
    RunLoop& runLoop;
    // Writes one whole line of the log as it is (control characters shown); the desktop words its lines
    // with the program's prefix, "qorl: ".
    std::function<void(const std::string&)> writeLog;
    DesktopEvents events;
};

// Made by a desktop's start function, owned by the program, destroyed before the run loop. Destroying it ends
// everything the desktop made (its connection, its scripts, its folders).
class Desktop {
public:
    virtual ~Desktop() = default;

    // The windows and screens; null while the desktop lets no program move a window (or cannot be reached),
    // and every action then does nothing.
    virtual WindowSystem* windowSystem() = 0;

    // The key taps of the shortcut listener, asked for at each attempt to make one; where the desktop takes no
    // keys (yet), a factory that says why.
    virtual KeyTapFactory keyTaps() = 0;

    // The one line of the log that says which desktop the program works with and how, line feed included;
    // empty when the start has already said why it cannot work.
    virtual std::string description() const = 0;

    // Whether the focused window and the screens can be read at any moment, as on most desktops. Where they
    // cannot (a compositor's script reports them only when asked), an action goes through withFocusedWindow.
    virtual bool readsFocusedWindowAnyTime() const { return true; }

    // Calls `action` once the focused window and the screens can be read: at once where they can be at any
    // time; else after the desktop has reported them, or never if it does not.
    virtual void withFocusedWindow(std::function<void()> action) { action(); }

    // Brings one of the program's own windows (the toolkit's native window id) forward for a launch that asked for
    // it with the desktop's startup id, where the desktop takes that through the program rather than the toolkit.
    virtual void activateForLaunch([[maybe_unused]] std::uint64_t ownWindow, [[maybe_unused]] const std::string& startupId) {}

    // A notice for the tray menu, under its title, when the desktop lacks something only the user can give
    // (an extension turned off).
    virtual std::optional<std::string> notice() const { return std::nullopt; }

    // Whether the desktop can show the tray menu in a place of its own (GNOME's top bar) where no tray host
    // is; the program watches for a tray host only where this is so.
    virtual bool showsMenu() const { return false; }

    // Shows the tray menu's items (app/MenuJson.hpp's JSON) in the desktop's own place, replacing what it
    // showed; "" takes the menu away. Shown again by the desktop itself when its part comes back.
    virtual void showMenu([[maybe_unused]] const std::string& json) {}
};

}  // namespace qorl
