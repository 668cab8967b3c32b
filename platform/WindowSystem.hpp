// The screens and windows of the desktop, as the window actions need them.
#pragma once

#include "actions/Frame.hpp"
#include "platform/Subscription.hpp"
#include "platform/WindowRef.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorl {

// Every frame here is in desktop coordinates: origin at the desktop's top-left corner, y growing
// downward, a frame's origin at its top-left corner.
struct Screen {
    Frame frame;         // the whole monitor
    Frame visibleFrame;  // the part that panels and docks leave to windows

    friend bool operator==(const Screen&, const Screen&) = default;
};

// An open top-level window, as the app rules and layouts see it.
struct WindowInfo {
    WindowRef window;
    // What the desktop knows the app by: the desktop entry's name where it gives one (Wayland app_id, GTK
    // application id, KWin's desktop file name), else the X11 class; empty when it tells none.
    std::string appId{};
    std::string title{};
    // False for dialogs, transient and fixed-size windows, which rules and layouts leave alone.
    bool placeable = true;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Whether the windows of other programs can be read and moved now.
    virtual bool isTrusted() = 0;

    // Asks the user for the access that isTrusted() needs, where the desktop has such a question.
    virtual void promptForAccess() = 0;

    // The screens, the primary one first, then the others in the desktop's order; empty when none is known.
    virtual std::vector<Screen> screens() = 0;

    // The window that has the keyboard focus, or nothing (no window, or a desktop, a panel or one of
    // this program's own windows).
    virtual std::optional<WindowRef> focusedWindow() = 0;

    // The window's outer frame, decorations included and invisible shadow margins left out; nothing
    // when it cannot be read.
    virtual std::optional<Frame> frame(WindowRef window) = 0;

    // What a moved window took, once the desktop has answered; nothing when it cannot be read.
    using MoveAnswer = std::function<void(std::optional<Frame> taken)>;

    // Asks for the window's outer frame to become `frame`, in one request, and returns at once: the
    // window may refuse or constrain it, and `answer` is called with what it took once the desktop has
    // answered or a bounded wait has passed, from the run loop (or from inside this call, when the window
    // is already there and no answer will come). A frame() or setFrame() call before then ends the wait:
    // the desktop carries out requests in order, so `answer` is called first with the frame asked for.
    virtual void setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) = 0;

    // The calls between these two belong to one action, which reads the screens and the window and then
    // moves it: a desktop that tells all of it in one reading may answer the calls from that one reading.
    // They nest: a layout is one action around each of its windows' own, and a desktop may answer all of
    // them from the reading made before the first move, and send the moves without reading in between.
    virtual void beginAction() {}
    virtual void endAction() {}

    // Calls `gone` with every window that has been destroyed, so that whatever is remembered about it
    // can be dropped before its id is given to another window.
    [[nodiscard]] virtual std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) = 0;

    // The open top-level windows of every workspace, the most recently focused first.
    virtual std::vector<WindowInfo> windows() = 0;

    // Calls `appeared` once for each top-level window shown for the first time (not when it is shown again),
    // as soon as it has its first size, from the run loop.
    [[nodiscard]] virtual std::unique_ptr<Subscription> onWindowAppeared(
        std::function<void(const WindowInfo&)> appeared) = 0;
};

// One action of a window system, from construction to destruction (beginAction and endAction).
class ActionScope {
public:
    explicit ActionScope(WindowSystem& windows) : windows_(windows) { windows_.beginAction(); }
    ~ActionScope() { windows_.endAction(); }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

private:
    WindowSystem& windows_;
};

}  // namespace qorl
