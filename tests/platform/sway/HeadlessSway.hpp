// A private headless sway for tests: its own runtime folder, run as an ordinary user when the tests run as root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qorl::testing {

class HeadlessSway {
public:
    // Starts sway with `config` and waits for its IPC socket; nothing, with `whyNot` set, when sway is
    // not installed or did not start.
    static std::unique_ptr<HeadlessSway> start(const std::string& config, std::string& whyNot);

    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;
    ~HeadlessSway();

    const std::string& socketPath() const { return socketPath_; }
    // Starts a Wayland client of this sway, as the same user; ended with the sway. Nothing, with
    // `whyNot` set, when the program is not installed or sway has no Wayland socket.
    bool startClient(const std::vector<std::string>& argv, std::string& whyNot);
    // Runs a Wayland client of this sway as startClient does, and waits up to `seconds` for it to end
    // with status 0; false, with `whyNot` set, otherwise (a client still running then is ended).
    bool runClient(const std::vector<std::string>& argv, double seconds, std::string& whyNot);
    // Ends the clients started, and waits for them.
    void endClients();
    // Whether the process has ended, waiting at most `seconds` for it.
    bool exitedWithin(double seconds);

private:
    pid_t spawnClient(const std::vector<std::string>& argv, std::string& whyNot);

    HeadlessSway(std::filesystem::path folder, pid_t pid, uid_t uid, gid_t gid)
        : folder_(std::move(folder)), pid_(pid), uid_(uid), gid_(gid) {}

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    uid_t uid_;
    gid_t gid_;
    std::vector<pid_t> clients_;
    std::string socketPath_;
};

}  // namespace qorl::testing
