// A second X client for the platform tests: makes test windows and looks at them on its own.
#pragma once

#include "actions/Frame.hpp"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qorl::testing {

struct WindowOptions {
    Frame frame{100, 100, 300, 200};
    double minWidth = 0, minHeight = 0;
    bool decorated = true;
    bool maximized = false;
    std::optional<std::array<std::uint32_t, 4>> gtkExtents = std::nullopt;    // left, right, top, bottom
    std::optional<std::array<std::uint32_t, 12>> strutPartial = std::nullopt;  // makes it a dock
    bool withPid = false;                                       // claims to belong to this test process
    bool overrideRedirect = false;                              // a pop-up that the manager leaves alone
    // WM_CLASS's instance and class parts, _GTK_APPLICATION_ID and _NET_WM_NAME, each set when not empty.
    std::string instance{}, windowClass{}, gtkApplicationId{}, title{};
    std::string windowType{};                         // an atom name such as "_NET_WM_WINDOW_TYPE_DIALOG"
    xcb_window_t transientFor = XCB_WINDOW_NONE;      // WM_TRANSIENT_FOR
    bool fixedSize = false;                           // WM_NORMAL_HINTS: the minimum size is the maximum size
};

class TestClient {
public:
    // `managed`: a window manager runs, so windows count as shown once it has taken them.
    TestClient(const std::string& display, bool managed);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connected() const;
    xcb_window_t root() const { return root_; }

    // Creates and shows a window; returns once it is shown (managed, and maximized when asked).
    xcb_window_t createWindow(const WindowOptions& options);
    // Gives the window the focus and waits until the desktop says it has it.
    bool activate(xcb_window_t window);
    void destroy(xcb_window_t window);
    // Hides the window as its program would (withdrawn), and waits until the manager has let it go.
    bool withdraw(xcb_window_t window);
    // Shows a withdrawn window again, and waits until the manager has taken it.
    bool show(xcb_window_t window);
    // Asks for the window's own rectangle (root coordinates) as its program would, and waits until the
    // manager has given it that size.
    bool moveResize(xcb_window_t window, const Frame& clientFrame);
    // Replaces the window's invisible margins (left, right, top, bottom), as a program that changes
    // its shadows does.
    void setGtkExtents(xcb_window_t window, const std::array<std::uint32_t, 4>& extents);

    // The frame of the window's top-level ancestor (the manager's frame), border included.
    Frame outerFrame(xcb_window_t window);
    // The window's own rectangle in root coordinates.
    Frame clientFrame(xcb_window_t window);
    // _NET_WORKAREA of the current desktop.
    std::optional<Frame> workArea();
    bool hasState(xcb_window_t window, const char* stateName);

    // Waits, woken by this client's events, until `condition` holds; false at the timeout.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    xcb_atom_t atom(const char* name);

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    bool managed_;
};

}  // namespace qorl::testing
