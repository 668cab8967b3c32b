// Screens and windows of an X11 desktop through EWMH, RandR and Xinerama.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/x11/X11Connection.hpp"

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qorl::x11 {

// focusedWindow() reads in one round trip everything that frame() and setFrame() need of the window;
// the frame() and setFrame() that follow it for the same window use that read instead of asking again.
// The screen list is kept until RandR, the root window, the EWMH desktop properties or a panel's strut
// change (noticed through the connection's event delivery).
class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(X11Connection& connection);
    ~X11WindowSystem() override;

    bool isTrusted() override;
    void promptForAccess() override {}
    std::vector<Screen> screens() override;
    std::optional<WindowRef> focusedWindow() override;
    std::optional<Frame> frame(WindowRef window) override;
    void setFrame(WindowRef window, const Frame& frame) override;
    std::optional<Frame> frameAfterMove(WindowRef window) override;
    std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) override;

    struct Extents {
        std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    };

    // What a move needs to know of a window, read in one round trip.
    struct WindowFacts {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t parent = XCB_WINDOW_NONE;  // the manager's frame, or the root
        Frame inner;                            // inside the border, in root coordinates
        std::int32_t borderWidth = 0;
        Extents frameExtents;  // _NET_FRAME_EXTENTS: decorations around the window
        Extents gtkExtents;    // _GTK_FRAME_EXTENTS: invisible margins inside it
        bool maximized = false;   // either way
        bool fullscreen = false;
        bool notAWindow = false;  // a desktop, a dock, or this program's own
    };

private:
    struct Atoms;
    struct Desktop {
        bool ewmh = false;  // a window manager that follows EWMH runs
        std::vector<xcb_atom_t> supported;
        std::vector<Screen> screens;
        bool supports(xcb_atom_t atom) const;
    };
    struct PendingMove {
        xcb_window_t window;
        xcb_window_t frame;
        std::uint32_t sequence;
    };

    const Desktop& desktop();
    Desktop readDesktop();
    std::optional<xcb_window_t> focusedClient(const Desktop& desktop);
    std::optional<WindowFacts> readFacts(xcb_window_t window, bool checkKind);
    void leaveMaximizedState(const WindowFacts& facts);
    void awaitConfigure(const PendingMove& move);
    void observe(const xcb_generic_event_t& event);
    void selectEvents(xcb_window_t window, std::uint32_t mask);
    // Sends a client message to the window manager; returns the request's sequence number.
    std::uint32_t sendMessage(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data);

    X11Connection& connection_;
    xcb_connection_t* c_;
    std::unique_ptr<Atoms> atoms_;
    std::uint8_t randrEventBase_ = 0;
    bool randrMonitors_ = false;  // RandR 1.5 or later
    bool xinerama_ = false;
    std::optional<Desktop> desktop_;
    std::vector<xcb_atom_t> gtkWorkAreaAtoms_;
    std::vector<xcb_window_t> strutWindows_;
    std::optional<WindowFacts> lastRead_;
    std::optional<PendingMove> pendingMove_;
    CallbackList<WindowRef> gone_;
    std::unique_ptr<Subscription> events_;
};

// The outer frame of a window from what was read of it: decorations in, invisible margins out.
Frame outerFrame(const X11WindowSystem::WindowFacts& facts);

}  // namespace qorl::x11
