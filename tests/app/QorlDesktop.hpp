// A throwaway desktop for the program's end-to-end tests: Xvfb, openbox, a tray, the program, and input.
#pragma once

#include "actions/Frame.hpp"
#include "tests/platform/KeyTapTestSupport.hpp"
#include "tests/platform/XServer.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

// The path of the built program, handed in by the build.
std::string qorlProgram();

// Runs `qorl` once to its end, with the given extra environment and arguments; returns its status and its
// output (standard output and error together).
struct Finished {
    int status = -1;
    std::string standardError;
};
Finished runQorlToTheEnd(const std::vector<std::string>& environment, std::chrono::seconds timeout,
                         const std::vector<std::string>& arguments = {});

// Frames within a pixel of each other, as a window manager's rounding leaves them.
bool near(const Frame& a, const Frame& b);
std::string describe(const Frame& f);

// Replaces the file in one step, as a careful editor saves.
void writeConfig(const std::filesystem::path& path, const std::string& text);

// The window manager's active window (_NET_ACTIVE_WINDOW) on the first screen, or none.
xcb_window_t activeWindow(xcb_connection_t* c);

// The client window that the window manager lists with this title, if there is one.
std::optional<xcb_window_t> clientTitled(xcb_connection_t* c, const std::string& title);

// Keys and clicks through XTest, and the few things about other programs' windows that the tests look at.
class Input {
public:
    explicit Input(const std::string& display);

    // Presses the keys in order (by keysym name, e.g. "Control_L", "Super_L", "u") and releases them in reverse.
    void press(const std::vector<std::string>& keys);

    // Whether another client holds a grab of the keys (modifier keysym names, then the key) without locks: tried
    // with a checked grab of its own, released at once when it is taken.
    bool heldElsewhere(const std::vector<std::string>& keys);
    // Waits until another client holds the keys: a program that has taken its shortcut.
    bool waitUntilHeldElsewhere(const std::vector<std::string>& keys, std::chrono::milliseconds timeout);

    // The centre of the window embedded in the tray that belongs to a client whose class is `windowClass`.
    std::optional<std::pair<int, int>> trayIconCentre(const std::string& windowClass);

    // Clicks at the point as a hand does (the button goes up once the menu it opened is on screen), and
    // waits for a popup menu to be mapped and to take the keyboard from `focused` (the server tells
    // the focused window when a grab takes its keys), so that key presses go to the menu.
    bool clickToOpenMenu(int x, int y, xcb_window_t focused, std::chrono::milliseconds timeout);

private:
    Desk keyboard_;
    xcb_connection_t* c_;
    xcb_window_t root_;
};

// Xvfb with openbox, optionally a tray (trayer at the top edge, reserving its height) and a session bus of
// its own, and a home of its own. Given heads (width and height), the display is a Xephyr nested in the Xvfb
// with those heads side by side, joined by Xinerama.
class Desktop {
public:
    static std::optional<Desktop> start(bool withTray, bool withSessionBus = false,
                                        const std::vector<std::pair<int, int>>& heads = {});
    ~Desktop();
    Desktop(Desktop&&) noexcept;
    Desktop& operator=(Desktop&&) = delete;

    const std::string& display() const noexcept { return server_->display(); }
    const std::filesystem::path& home() const noexcept { return home_; }
    std::vector<std::string> environment() const;
    // The session bus of a desktop started with one: ended, and started again at the same address.
    void stopSessionBus();
    bool startSessionBus();
    // A bus at the same address that takes connections and never answers: its daemon started beside it and
    // stopped (SIGSTOP) before its socket is moved to the address, so no client meets it running.
    bool startStoppedSessionBus();
    pid_t busPid() const noexcept { return bus_.pid(); }

    // Starts the program with standard error going to a file; false when it does not start.
    bool startQorl();
    bool qorlRunning() const { return qorl_.running(); }
    pid_t qorlPid() const noexcept { return qorl_.pid(); }
    std::string qorlErrors() const;
    // Waits until the program's standard error holds `text`.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout) const;

private:
    Desktop() = default;
    bool startSessionBusAt(const std::filesystem::path& socket);
    std::optional<XServer> host_;  // under a nested server
    std::optional<XServer> server_;
    std::optional<WindowManager> windowManager_;
    bool sessionBus_ = false;
    ChildProcess bus_;
    ChildProcess tray_;
    ChildProcess qorl_;
    std::filesystem::path home_;
};

}  // namespace qorl::testing
