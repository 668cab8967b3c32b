// Test fixtures: a private Xvfb (or Xephyr nested in it) and a window manager, each its own process.
#include "XServer.hpp"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Runs X servers and window managers as child processes and hands them out once they answer.
// ChildProcess spawns a program with an adjusted environment and owns its pid, so destroying or
// reassigning the object ends the process. XServer's factories build an argument list and pass it
// to a shared start, which learns the display number through a pipe. WindowManager then connects
// to such a display, spawns the manager with a temporary home and probes it over xcb until it
// takes windows. A start that fails or runs past kStartTimeout returns nothing, and the
// destructors clean up what was already created.
extern char** environ;

namespace qorl::testing {

// Tries the program name under each PATH entry and stops at the first one this process may
// execute; with PATH unset it searches /usr/bin and /bin.
bool haveProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// argv must hold at least the program name, which is looked up on PATH. If the spawn fails the
// object is left empty, so running() is false and stop() does nothing.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                           const std::string& outputPath) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Names are compared up to the '=', so an extra "DISPLAY=:7" displaces an inherited
        // "DISPLAY=:0" instead of standing beside it, where the child might read either one.
        for (const std::string& extra : extraEnvironment) replaced |= extra.substr(0, extra.find('=')) == name;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The pointers refer into the strings of `environment`, so that vector must be complete before
    // this point and must outlive the spawn.
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Runs after the open above, so standard error shares the file already installed as standard
    // output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(); }

// The source gives up its pid, so that one object alone signals and reaps the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The process held so far is ended first, which can block for as long as stop() does; the
        // self-assignment test keeps it from killing the very child being moved.
        stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

bool ChildProcess::running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, 0 means the child exists and has not ended; a pid or an error both count as
    // not running.
    return waitpid(pid_, &status, WNOHANG) == 0;
}

// Polls every 10 ms. At a timeout the pid is kept, so the process can be waited for again and is
// still stopped by the destructor; once it has ended the pid is cleared, even when a signal ended
// it and there is no exit status to return.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

void ChildProcess::stop() {
    // The guard matters beyond the empty object: kill() with -1 would signal every process this
    // user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            // This wait can block because SIGKILL cannot be caught or ignored; it reaps the child
            // so no zombie is left.
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

// Spawns the server with the write end of a pipe as its -displayfd and waits for the number to
// arrive on the read end. argv must already hold the program name.
std::optional<XServer> XServer::start(std::vector<std::string> argv, const std::vector<std::string>& environment) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    // The read end stays out of the child, while the write end is deliberately left inheritable,
    // since the server writes to it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Goes right after the program name: {"Xvfb", "-screen", ...} with write end 6 becomes
    // {"Xvfb", "-displayfd", "6", "-screen", ...}.
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    XServer server;
    server.process_ = ChildProcess(argv, environment);
    // With the parent's copy closed, a server that dies early gives end of file on the read end,
    // so the loop below stops at once instead of waiting out the timeout.
    close(fds[1]);

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // Without the newline the digits may be incomplete, so they are not used; returning here
    // destroys `server`, which stops the process. With "99\n" read, the display becomes ":99".
    if (number.find('\n') == std::string::npos) return std::nullopt;
    server.display_ = ":" + number.substr(0, number.find('\n'));
    return server;
}

std::optional<XServer> XServer::startXvfb(int width, int height, std::optional<int> displayNumber) {
    // A size of 800 by 600 gives "800x600x24", the last part being the colour depth. -noreset
    // keeps the server from resetting when its last client disconnects.
    std::vector<std::string> argv{"Xvfb", "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24",
                                  "-nolisten", "tcp", "-noreset"};
    // With a number given, -displayfd still reports when the server accepts connections.
    if (displayNumber) argv.push_back(":" + std::to_string(*displayNumber));
    return start(argv, {});
}

int unusedDisplayNumber() {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(20000, 60000);
    for (;;) {
        const std::string n = std::to_string(pick(random));
        // A number counts as taken if either the lock file or the socket exists, so one left
        // behind alone also rules it out.
        if (!std::filesystem::exists("/tmp/.X" + n + "-lock") && !std::filesystem::exists("/tmp/.X11-unix/X" + n)) {
            return std::stoi(n);
        }
    }
}

// Heads of 800x600 and 640x480 become "-screen 800x600 -screen 640x480", in the given order. The
// host must keep running, because Xephyr is its client through DISPLAY.
std::optional<XServer> XServer::startXephyr(const XServer& host, const std::vector<std::pair<int, int>>& heads) {
    std::vector<std::string> argv{"Xephyr"};
    for (auto [w, h] : heads) {
        argv.push_back("-screen");
        argv.push_back(std::to_string(w) + "x" + std::to_string(h));
    }
    argv.insert(argv.end(), {"+xinerama", "-nolisten", "tcp", "-noreset"});
    return start(argv, {"DISPLAY=" + host.display()});
}

namespace {

// Whether the root's EWMH check window exists and names itself, as a running manager leaves it.
bool managerReady(xcb_connection_t* c, xcb_window_t root, xcb_atom_t check) {
    auto read = [&](xcb_window_t w) -> xcb_window_t {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t value = XCB_WINDOW_NONE;
        if (r != nullptr && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) == 4) {
            value = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
        }
        std::free(r);
        return value;
    };
    // The second read guards against a leftover property: if the root names a window that has
    // since been destroyed, the request fails, read() gives XCB_WINDOW_NONE and the comparison is
    // false.
    const xcb_window_t child = read(root);
    return child != XCB_WINDOW_NONE && read(child) == child;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom if it is missing, so this works before any manager
    // has used the name.
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r != nullptr ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// Waits for an event on `c` or 100 ms, whichever comes first, and drops what arrived.
void awaitAnything(xcb_connection_t* c) {
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    // The bound also covers events xcb queued while it read a reply: they no longer make the
    // descriptor readable, so poll() alone could sleep past them.
    poll(&p, 1, 100);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
}

// Some managers publish their check window before they take map requests, and drop the requests
// that come in between: the manager is ready once it has taken a probe window.
bool takesWindows(xcb_connection_t* c, xcb_window_t root, xcb_atom_t wmState,
                  std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        const xcb_window_t probe = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(c, probe);
        xcb_flush(c);
        // A dropped map request is not repeated by the server, so after a second the probe is
        // destroyed and a new one is mapped, until the overall deadline.
        const auto retry = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1));
        bool managed = false;
        while (!managed && std::chrono::steady_clock::now() < retry) {
            xcb_get_property_reply_t* r =
                xcb_get_property_reply(c, xcb_get_property(c, 0, probe, wmState, XCB_ATOM_ANY, 0, 2), nullptr);
            // A missing property is reported with type XCB_ATOM_NONE; WM_STATE of whatever type or
            // value shows that the manager has taken the probe.
            managed = r != nullptr && r->type != XCB_ATOM_NONE;
            std::free(r);
            if (!managed) awaitAnything(c);
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        if (managed) return true;
    }
    return false;
}

}  // namespace

std::optional<WindowManager> WindowManager::start(const std::string& program, const std::string& display) {
    char pattern[] = "/tmp/qorl-wm-home-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return std::nullopt;
    WindowManager manager;
    // Set before anything else can fail, so that each later return removes the directory through
    // the destructor.
    manager.home_ = pattern;

    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the manager is spawned, so its first property change on the root can already
    // wake the wait below.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t wmState = intern(c, "WM_STATE");

    std::vector<std::string> argv{program};
    if (program == "openbox") argv.push_back("--sm-disable");
    if (program == "fluxbox") {
        // Without a wallpaper setter installed, the style's background makes fluxbox open a message window a
        // few seconds after start, which takes the focus from the test's windows.
        const std::filesystem::path dot = std::filesystem::path(manager.home_) / ".fluxbox";
        std::error_code ignored;
        std::filesystem::create_directories(dot, ignored);
        std::ofstream(dot / "overlay") << "background: none\n";
        std::ofstream(dot / "init") << "session.styleOverlay: " << (dot / "overlay").string() << "\n";
    }
    // XDG_CONFIG_HOME is set along with HOME because an inherited value would still lead to the
    // user's own settings.
    manager.process_ = ChildProcess(argv, {"DISPLAY=" + display, "HOME=" + manager.home_,
                                           "XDG_CONFIG_HOME=" + manager.home_ + "/.config"});

    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Ends early if the manager exits, rather than waiting out the full timeout.
    while (!(ready = managerReady(c, root, check)) && std::chrono::steady_clock::now() < deadline &&
           manager.process_.running()) {
        awaitAnything(c);  // a property change wakes this early; the bound re-checks a quiet server
    }
    // Both stages share one deadline, so the probe gets what the check window left of it.
    ready = ready && takesWindows(c, root, wmState, deadline);
    xcb_disconnect(c);
    if (!ready) return std::nullopt;
    return manager;
}

WindowManager::WindowManager(WindowManager&& other) noexcept
    : process_(std::move(other.process_)), home_(std::exchange(other.home_, {})) {}

WindowManager::~WindowManager() {
    // Stops the manager before its home is removed; left to member destruction, it would still be
    // running and could write there during the removal.
    process_ = ChildProcess();
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

}  // namespace qorl::testing
