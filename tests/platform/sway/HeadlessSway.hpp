// A private headless sway for tests: its own session folders, run as an ordinary user when the tests run as root.
#pragma once

#include "tests/platform/PrivateSession.hpp"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

class HeadlessSway {
public:
    // Starts sway with `config` and waits for its IPC socket; nothing, with `whyNot` set, when sway is
    // not installed or did not start.
    static std::unique_ptr<HeadlessSway> start(const std::string& config, std::string& whyNot);

    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;
    // Ends the clients, then sway.
    ~HeadlessSway() = default;

    const std::string& socketPath() const { return socketPath_; }
    // The runtime folder (XDG_RUNTIME_DIR) and the home folder of sway and its clients, both theirs.
    std::filesystem::path runtimeFolder() const { return session_->runtimeFolder(); }
    std::filesystem::path home() const { return session_->home(); }
    // Gives a file or folder made by the test to the user sway runs as.
    void handOver(const std::filesystem::path& path) const { session_->handOver(path); }
    // Replaces the program's config file in the home folder in one step.
    void writeConfig(const std::string& text) const { session_->writeConfig(text); }

    // Starts a Wayland client of this sway, as the same user, with WAYLAND_DISPLAY and SWAYSOCK set and
    // the given variables added to its environment; ended with the sway. Its process id, or nothing,
    // with `whyNot` set, when the program is not installed.
    std::optional<pid_t> startClient(const std::vector<std::string>& argv, std::string& whyNot,
                                     const std::vector<std::string>& environment = {}) {
        return session_->start(argv, whyNot, environment);
    }
    // Runs a Wayland client of this sway as startClient does, and waits up to `seconds` for it to end
    // with status 0; false, with `whyNot` set, otherwise (a client still running then is ended).
    bool runClient(const std::vector<std::string>& argv, double seconds, std::string& whyNot) {
        return session_->run(argv, seconds, whyNot);
    }
    // The exit status of a started client once it has ended, waiting at most `seconds`; nothing if it runs on.
    std::optional<int> clientStatusWithin(pid_t client, double seconds) { return session_->statusWithin(client, seconds); }
    // What the clients of a program wrote to standard output and error, all runs one after another.
    std::string clientOutput(const std::string& program) const { return session_->output(program); }
    // Ends sway, leaving its clients to notice; whether it ended.
    bool endSway() { return session_->end(pid_, 5); }
    // Ends the clients started, and waits for them.
    void endClients() { session_->endStartedAfter(pid_); }
    // Whether sway has ended, waiting at most `seconds` for it.
    bool exitedWithin(double seconds) { return session_->statusWithin(pid_, seconds).has_value(); }

private:
    HeadlessSway(std::unique_ptr<PrivateSession> session, pid_t pid) : session_(std::move(session)), pid_(pid) {}

    std::unique_ptr<PrivateSession> session_;
    pid_t pid_ = -1;
    std::string socketPath_;
};

// foot running `sleep 600`, taking the size the compositor gives it: newer foot sizes its window
// in whole character cells unless told not to, and foot 1.13 knows no such option and would refuse it.
std::vector<std::string> footWindowCommand();

}  // namespace qorl::testing
