// Screens and windows of an X11 desktop through EWMH, RandR and Xinerama.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/x11/X11Connection.hpp"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qorl::x11 {

// A key press costs no round trip before the move: the active window is kept from the root's property
// changes, and the focused window's frame, extents and state from its own events and its frame's, which
// mark them stale; what a batch of events made stale is read again once the batch has been delivered.
// The screen list is kept until RandR, the root window, the EWMH desktop properties or a panel's strut
// change. A move is answered from the run loop, when the window manager has reported it or a bound has
// passed; nothing here waits for the window manager.
//
// The windows of the desktop are those of the manager's _NET_CLIENT_LIST, their app ids, titles and kinds
// kept from their property changes and read again after the batch that changed them, so that listing them
// costs no round trip. A window is new the first time it is in the list: the manager has taken it, so it
// is mapped and has its size; one that leaves the list (unmapped) and comes back is not new again, until
// it is destroyed and its id may go to another window. The windows open when this object is made are not
// new. The focus order comes from the changes of _NET_ACTIVE_WINDOW seen since then; windows never focused
// follow, the newest first. Without a manager that keeps the list, no window is known.
class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem(X11Connection& connection, RunLoop& runLoop);
    ~X11WindowSystem() override;

    bool isTrusted() override;
    void promptForAccess() override {}
    std::vector<Screen> screens() override;
    std::optional<WindowRef> focusedWindow() override;
    std::optional<Frame> frame(WindowRef window) override;
    void setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) override;
    std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) override;
    std::vector<WindowInfo> windows() override;
    std::unique_ptr<Subscription> onWindowAppeared(std::function<void(const WindowInfo&)> appeared) override;

    // Whether a move still waits for its answer.
    bool moveUnanswered() const noexcept { return pending_.has_value(); }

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
        bool notAWindow = false;  // a desktop, a dock, or a window the manager does not manage
    };

    // The window's own rectangle as a move request carries it (outer corner of the manager's frame,
    // the window's size), in what the protocol can carry.
    struct Request {
        std::int32_t x = 0, y = 0, width = 1, height = 1;
        friend bool operator==(const Request&, const Request&) = default;
    };

private:
    struct Atoms;
    struct Desktop {
        bool ewmh = false;  // a window manager that follows EWMH runs
        std::vector<xcb_atom_t> supported;
        std::vector<Screen> screens;
        std::optional<std::vector<std::uint32_t>> clients;  // _NET_CLIENT_LIST, oldest first
        bool supports(xcb_atom_t atom) const;
    };
    struct PendingMove {
        xcb_window_t window = XCB_WINDOW_NONE;
        xcb_window_t frame = XCB_WINDOW_NONE;  // the manager's frame around it, if any
        std::uint32_t sequence = 0;            // the request whose answers count
        Frame asked;
        Request request;
        WindowFacts facts;  // as the request was made (before leaving the maximized state, its size then)
        MoveAnswer answer;
        bool leavingState = false;  // the manager is asked to leave maximized or full-screen state first
        bool stateLeft = false, resized = false;
        std::chrono::steady_clock::time_point deadline;
    };

    const Desktop& desktop();
    Desktop readDesktop();
    std::optional<xcb_window_t> focusedClient(const Desktop& desktop);
    std::optional<WindowFacts> readFacts(xcb_window_t window);
    const WindowFacts* factsOf(xcb_window_t window);
    void remember(std::optional<WindowFacts> facts);
    void refresh();
    bool stillMaximized(xcb_window_t window);
    std::uint32_t sendMove(xcb_window_t window, const Request& request);
    void moveAfterLeavingState();
    // Fills in what a move needs of the window's facts: the request for the frame asked, and its frame window.
    void aimAt(PendingMove& move, const WindowFacts& facts) const;
    void answerFromServer();
    void answerWith(std::optional<WindowFacts> facts);
    void answerWithWhatWasAsked();
    void armBound(std::chrono::steady_clock::time_point until);
    void observe(const xcb_generic_event_t& event);
    void observeMove(const xcb_generic_event_t& event);
    void selectEvents(xcb_window_t window, std::uint32_t mask);
    // Brings the window list, its properties and the focus order up to date with the desktop; returns the
    // windows new to the list.
    std::vector<WindowInfo> followClients();
    // Asks for the app id, title and kind of each window and reads the answers; a window found gone is
    // forgotten. Whether it waited for the server.
    bool readInfos(const std::vector<xcb_window_t>& windows);
    void forget(xcb_window_t window);
    void refreshFocused();
    // Sends a client message to the window manager; returns the request's sequence number.
    std::uint32_t sendMessage(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data);

    X11Connection& connection_;
    RunLoop& runLoop_;
    xcb_connection_t* c_;
    std::unique_ptr<Atoms> atoms_;
    std::uint8_t randrEventBase_ = 0;
    bool randrMonitors_ = false;  // RandR 1.5 or later
    bool xinerama_ = false;
    std::optional<Desktop> desktop_;
    std::vector<xcb_atom_t> gtkWorkAreaAtoms_;
    std::vector<xcb_window_t> strutWindows_;
    std::optional<xcb_window_t> activeWindow_;  // _NET_ACTIVE_WINDOW while no change has been seen
    std::optional<WindowFacts> known_;          // one window's facts while no change has been seen
    xcb_window_t unreadable_ = XCB_WINDOW_NONE;  // the active window, when its facts could not be read
    std::optional<PendingMove> pending_;
    std::unique_ptr<RunLoopRegistration> bound_;
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    std::vector<xcb_window_t> clientList_;                 // as last read, oldest first
    bool clientListStale_ = false;                         // _NET_CLIENT_LIST changed since the desktop's read
    struct Listed {
        WindowInfo info;
        bool desktopPart = false;  // a desktop or a dock: not a window for anyone to place
    };
    std::unordered_map<xcb_window_t, Listed> infos_;  // of the windows in clientList_
    std::unordered_set<xcb_window_t> staleInfos_;         // whose properties changed since read
    std::unordered_set<xcb_window_t> seen_;               // every window listed once and not destroyed since
    std::vector<xcb_window_t> focusOrder_;                // of seen windows, the most recently focused first
    // Expires with this object, so that a report notices when its callback has destroyed it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::unique_ptr<Subscription> events_;
    std::unique_ptr<Subscription> batches_;
};

// The outer frame of a window from what was read of it: decorations in, invisible margins out.
Frame outerFrame(const X11WindowSystem::WindowFacts& facts);

// The request that puts the window's outer frame on `frame`: edges on whole pixels, the decorations
// taken off, positions and sizes brought within what the protocol carries.
X11WindowSystem::Request requestFor(const X11WindowSystem::WindowFacts& facts, const Frame& frame);

}  // namespace qorl::x11
