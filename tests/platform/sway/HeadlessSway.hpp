// A private headless sway for tests: its own runtime folder, run as an ordinary user when the tests run as root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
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
    // The runtime folder (XDG_RUNTIME_DIR) and the home folder of sway and its clients, both theirs.
    std::filesystem::path runtimeFolder() const { return folder_ / "run"; }
    std::filesystem::path home() const { return folder_ / "home"; }
    // Gives a file or folder made by the test to the user sway runs as.
    void handOver(const std::filesystem::path& path) const;

    // Starts a Wayland client of this sway, as the same user, with SWAYSOCK set and the given variables
    // added to its environment; ended with the sway. Its process id, or nothing, with `whyNot` set, when
    // the program is not installed or sway has no Wayland socket.
    std::optional<pid_t> startClient(const std::vector<std::string>& argv, std::string& whyNot,
                                     const std::vector<std::string>& environment = {});
    // Runs a Wayland client of this sway as startClient does, and waits up to `seconds` for it to end
    // with status 0; false, with `whyNot` set, otherwise (a client still running then is ended).
    bool runClient(const std::vector<std::string>& argv, double seconds, std::string& whyNot);
    // The exit status of a started client once it has ended, waiting at most `seconds`; nothing if it runs on.
    std::optional<int> clientStatusWithin(pid_t client, double seconds);
    // What the clients of a program wrote to standard output and error, all runs one after another.
    std::string clientOutput(const std::string& program) const;
    // Ends sway, leaving its clients to notice; whether it ended.
    bool endSway();
    // Ends the clients started, and waits for them.
    void endClients();
    // Whether the process has ended, waiting at most `seconds` for it.
    bool exitedWithin(double seconds);

private:
    pid_t spawnClient(const std::vector<std::string>& argv, std::string& whyNot,
                      const std::vector<std::string>& environment = {});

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
