// A private headless labwc for tests: its own config folder and session folders, run as an ordinary user when
// the tests run as root, with a keyboard for wtype and screenshots taken with grim.
#pragma once

#include "tests/platform/PrivateSession.hpp"
#include "tests/platform/labwc/Screenshot.hpp"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

class HeadlessLabwc {
public:
    // Starts labwc with `rcXml` and `themeOverride` (its themerc-override) on `outputs` headless outputs, side by
    // side, and waits for its Wayland socket; nothing, with `whyNot` set, when labwc, wtype or grim is not
    // installed or labwc did not start.
    static std::unique_ptr<HeadlessLabwc> start(const std::string& rcXml, const std::string& themeOverride,
                                                int outputs, std::string& whyNot);

    HeadlessLabwc(const HeadlessLabwc&) = delete;
    HeadlessLabwc& operator=(const HeadlessLabwc&) = delete;
    // Ends the clients, then labwc.
    ~HeadlessLabwc() = default;

    // Starts a Wayland client of this labwc as the same user; ended with labwc. Its process id, or nothing,
    // with `whyNot` set.
    std::optional<pid_t> startClient(const std::vector<std::string>& argv, std::string& whyNot,
                                     const std::vector<std::string>& environment = {}) {
        return session_->start(argv, whyNot, environment);
    }
    // The exit status of a started client once it has ended, waiting at most `seconds`; nothing if it runs on.
    std::optional<int> clientStatusWithin(pid_t client, double seconds) { return session_->statusWithin(client, seconds); }
    // What the clients of a program wrote to standard output and error, all runs one after another.
    std::string clientOutput(const std::string& program) const { return session_->output(program); }
    // The runtime folder (XDG_RUNTIME_DIR) of labwc and its clients.
    std::filesystem::path runtimeFolder() const { return session_->runtimeFolder(); }
    // Ends a client started with startClient; whether it ended.
    bool endClient(pid_t client) { return session_->end(client, 5); }
    // Presses keys with wtype (its arguments, such as {"-M", "ctrl", "-k", "Left", "-m", "ctrl"}).
    bool press(const std::vector<std::string>& wtypeArguments, std::string& whyNot);
    // The whole desktop as it is on screen now.
    std::optional<Screenshot> screenshot(std::string& whyNot);
    // What labwc wrote to its standard error so far.
    std::string log() const { return session_->output("labwc"); }
    // Whether labwc has ended, waiting at most `seconds` for it.
    bool exitedWithin(double seconds) { return session_->statusWithin(pid_, seconds).has_value(); }

private:
    HeadlessLabwc(std::unique_ptr<PrivateSession> session, pid_t pid) : session_(std::move(session)), pid_(pid) {}

    std::unique_ptr<PrivateSession> session_;
    pid_t pid_ = -1;
};

// foot with its background in `colour` (six hex digits) and its cursor hidden, so that only that colour shows
// in its window, taking the size the compositor gives it; `appId` as its Wayland app_id.
std::vector<std::string> footInColour(const std::string& colour, const std::string& appId);

}  // namespace qorl::testing
