// A private Xvfb with an i3 of the test's own config, for the tests of the i3 backend and of the program on i3.
#pragma once

#include "actions/Frame.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"
#include "tests/platform/XServer.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::sway {

using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Monitor {
    std::string name;
    Frame frame;
    bool primary = false;
};

// RandR 1.5 monitors, which i3 takes for outputs, set with xrandr: the first is given Xvfb's one output
// (named "screen"), so that the whole-screen monitor it came with goes; the others have none.
inline bool setMonitors(const std::string& display, const std::vector<Monitor>& monitors) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& m = monitors[i];
        const auto whole = [](double v) { return std::to_string(static_cast<int>(v)); };
        const std::string geometry = whole(m.frame.width) + "/0x" + whole(m.frame.height) + "/0+" + whole(m.frame.x) +
                                     "+" + whole(m.frame.y);
        testing::ChildProcess xrandr({"xrandr", "-d", display, "--setmonitor", (m.primary ? "*" : "") + m.name,
                                      geometry, i == 0 ? "screen" : "none"},
                                     {});
        if (xrandr.waitForExit(10s) != 0) return false;
    }
    return true;
}

// A private Xvfb with an i3 of the test's own config (no bar), its IPC socket in the test's folder.
class I3OnXvfb {
public:
    static std::unique_ptr<I3OnXvfb> start(const std::vector<Monitor>& monitors, std::string& whyNot) {
        if (!testing::haveProgram("i3")) {
            whyNot = "i3 is not installed (Debian package i3-wm)";
            return nullptr;
        }
        auto server = testing::XServer::startXvfb(kWidth, kHeight);
        if (!server) {
            whyNot = "Xvfb did not start";
            return nullptr;
        }
        if (!monitors.empty() && !testing::haveProgram("xrandr")) {
            whyNot = "xrandr is not installed (Debian package x11-xserver-utils)";
            return nullptr;
        }
        if (!monitors.empty() && !setMonitors(server->display(), monitors)) {
            whyNot = "xrandr could not set RandR monitors on Xvfb";
            return nullptr;
        }
        std::unique_ptr<I3OnXvfb> desktop(new I3OnXvfb(std::move(*server)));
        const std::filesystem::path config = desktop->folder_ / "config";
        desktop->socketPath_ = (desktop->folder_ / "ipc.sock").string();
        // A title bar and borders, so that the outer frame differs from the window's own rect.
        std::ofstream(config) << "# i3 config file (v4)\n"
                                 "font pango:monospace 8\n"
                                 "ipc-socket " << desktop->socketPath_ << "\n"
                                 "default_border normal 3\n"
                                 "default_floating_border normal 3\n"
                                 "focus_follows_mouse no\n";
        desktop->i3_ = testing::ChildProcess({"i3", "-c", config.string()}, {"DISPLAY=" + desktop->display()},
                                             (desktop->folder_ / "i3.log").string());
        const auto deadline = std::chrono::steady_clock::now() + testing::kStartTimeout;
        while (!testing::acceptsConnections(desktop->socketPath_)) {
            if (!desktop->i3_.running() || std::chrono::steady_clock::now() >= deadline) {
                whyNot = "i3 did not start; see " + (desktop->folder_ / "i3.log").string();
                desktop->keepFolder_ = true;
                return nullptr;
            }
            std::this_thread::sleep_for(20ms);
        }
        return desktop;
    }

    ~I3OnXvfb() {
        i3_ = testing::ChildProcess();
        if (!keepFolder_) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    const std::string& display() const { return server_.display(); }
    const std::string& socketPath() const { return socketPath_; }
    // Ends i3 (by its process), leaving the X server.
    void endI3() { i3_ = testing::ChildProcess(); }

private:
    explicit I3OnXvfb(testing::XServer server) : server_(std::move(server)) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorl-i3-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    }

    testing::XServer server_;
    testing::ChildProcess i3_;
    std::filesystem::path folder_;
    std::string socketPath_;
    bool keepFolder_ = false;
};

}  // namespace qorl::sway
