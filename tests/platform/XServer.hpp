// Test fixtures: a private Xvfb (or Xephyr nested in it) and a window manager, each its own process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

// Whether `program` is found on PATH.
bool haveProgram(const std::string& program);

// A display number that no server uses now, far above those -displayfd hands out, for a test that
// starts and stops a server under a client that keeps its display name.
int unusedDisplayNumber();

// A child process, ended (TERM, then KILL) when this object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    // Output (standard output and error) goes to `outputPath`; descriptors without close-on-exec are inherited.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                 const std::string& outputPath = "/dev/null");
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    bool running() const;
    // Waits for the process to end by itself; its exit status, or nothing at the timeout or when killed.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    pid_t pid() const noexcept { return pid_; }

private:
    void stop();
    pid_t pid_ = -1;
};

// An X server on a free display number, found through -displayfd.
class XServer {
public:
    // Xvfb with one screen of the given size, on a free display number or on the one given.
    static std::optional<XServer> startXvfb(int width, int height, std::optional<int> displayNumber = std::nullopt);
    // Xephyr nested in `host`, one window per size, joined with Xinerama into one screen.
    static std::optional<XServer> startXephyr(const XServer& host, const std::vector<std::pair<int, int>>& heads);

    const std::string& display() const noexcept { return display_; }

private:
    static std::optional<XServer> start(std::vector<std::string> argv, const std::vector<std::string>& environment);
    ChildProcess process_;
    std::string display_;
};

// A window manager on `display`, started with an empty home so that no user settings apply, and ready
// once it has published its EWMH check window.
class WindowManager {
public:
    static std::optional<WindowManager> start(const std::string& program, const std::string& display);
    ~WindowManager();
    WindowManager(WindowManager&& other) noexcept;
    WindowManager& operator=(WindowManager&&) = delete;

private:
    WindowManager() = default;
    ChildProcess process_;
    std::string home_;
};

inline constexpr std::chrono::seconds kStartTimeout{30};

}  // namespace qorl::testing
