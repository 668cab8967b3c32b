// A private headless Wayfire for tests: its own session folders and ini, run as an ordinary user when the
// tests run as root, and keys pressed through its bindings with wtype.
#pragma once

#include "tests/platform/PrivateSession.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

// Two outputs of different sizes side by side, for the cases that carry a window to the next display.
inline constexpr const char* kTwoOutputs =
    "[output:HEADLESS-1]\nmode = 1280x800\nposition = 0,0\n"
    "[output:HEADLESS-2]\nmode = 1024x768\nposition = 1280,0\n";

class HeadlessWayfire {
public:
    // Starts Wayfire with an ini of `[core] plugins = <plugins>` (and no Xwayland), then `extraIni`, with
    // `outputs` headless outputs, and waits for its socket when the ipc plugin is among the plugins (else for
    // its Wayland display); nothing, with `whyNot` set, when Wayfire is not installed or did not start.
    static std::unique_ptr<HeadlessWayfire> start(const std::string& plugins, const std::string& extraIni,
                                                  int outputs, std::string& whyNot);

    HeadlessWayfire(const HeadlessWayfire&) = delete;
    HeadlessWayfire& operator=(const HeadlessWayfire&) = delete;
    // Ends the clients, then Wayfire.
    ~HeadlessWayfire() = default;

    // `$XDG_RUNTIME_DIR/wayfire-<display>-.socket`, there or not.
    const std::filesystem::path& socketPath() const { return socketPath_; }
    const std::string& display() const { return display_; }
    std::filesystem::path runtimeFolder() const { return session_->runtimeFolder(); }
    std::filesystem::path home() const { return session_->home(); }
    PrivateSession& session() { return *session_; }
    // Replaces the ini in one step; Wayfire reloads it by itself.
    void writeIni(const std::string& plugins, const std::string& extraIni);

    // Starts a Wayland client of this Wayfire, as the same user, with WAYLAND_DISPLAY and WAYFIRE_SOCKET set.
    std::optional<pid_t> startClient(const std::vector<std::string>& argv, std::string& whyNot,
                                     const std::vector<std::string>& environment = {}) {
        return session_->start(argv, whyNot, environment);
    }
    // Ends the clients started, and waits for them.
    void endClients() { session_->endStartedAfter(pid_); }
    // Ends Wayfire, leaving its clients to notice; whether it ended.
    bool endWayfire() { return session_->end(pid_, 5); }
    std::string log() const { return session_->output("wayfire"); }

    // Presses `keysym` (an xkb name) with the modifiers held (wtype's names: ctrl, logo, alt, shift) on the key
    // of Linux input event code `code`. Wayfire matches bindings by key code, and wtype gives each key it types
    // the next code of its own keymap, 1 for the first: keys that match nothing are typed first, without
    // modifiers, to bring `keysym` to its code. Whether wtype ran.
    bool press(const std::vector<std::string>& modifiers, const std::string& keysym, std::uint32_t code,
               std::string& whyNot);

private:
    HeadlessWayfire(std::unique_ptr<PrivateSession> session, pid_t pid) : session_(std::move(session)), pid_(pid) {}

    std::unique_ptr<PrivateSession> session_;
    pid_t pid_ = -1;
    std::filesystem::path iniPath_;
    std::filesystem::path socketPath_;
    std::string display_;
};

// wtype's arguments that type the keys before `code` on keysyms other than `keysym`, none of them a binding's.
std::vector<std::string> keysBeforeCode(const std::string& keysym, std::uint32_t code);

// foot running `sleep 600`, taking the size the compositor gives it.
std::vector<std::string> footWindow(const std::string& appId = {});

}  // namespace qorl::testing
