// A desktop session of a test's own: a folder with a home and a runtime folder, and the programs of the
// session run in it as one ordinary user (nobody when the tests run as root, since compositors refuse
// root), each with its output added to a log named after it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

class PrivateSession {
public:
    // Makes the folders; nothing, with `whyNot` set, when they cannot be made or given to the user.
    static std::unique_ptr<PrivateSession> make(const std::string& name, std::string& whyNot);

    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;
    // Ends the programs still running, the newest first, and removes the folder.
    ~PrivateSession();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path runtimeFolder() const { return folder_ / "run"; }
    std::filesystem::path home() const { return folder_ / "home"; }
    // Gives a file or folder made by the test to the session's user.
    void handOver(const std::filesystem::path& path) const;
    // Replaces the program's config file in the session's home in one step, as a careful editor saves.
    void writeConfig(const std::string& text) const;
    // Variables every program started from now on gets, besides HOME, XDG_RUNTIME_DIR and PATH.
    void addEnvironment(const std::string& variable) { environment_.push_back(variable); }

    // Starts a program (by path or on PATH) as the session's user with `environment` added; its process
    // id, or nothing with `whyNot` set when it is not installed or cannot start.
    std::optional<pid_t> start(const std::vector<std::string>& argv, std::string& whyNot,
                               const std::vector<std::string>& environment = {});
    // Starts a program as start() does, but as the tests' own user: for one that needs root to set up what
    // it runs in and then runs the session's part as the session's user.
    std::optional<pid_t> startPrivileged(const std::vector<std::string>& argv, std::string& whyNot,
                                         const std::vector<std::string>& environment = {});
    // Starts a program and waits up to `seconds` for it to end with status 0; false, with `whyNot` set,
    // otherwise (one still running then is ended).
    bool run(const std::vector<std::string>& argv, double seconds, std::string& whyNot);
    // Runs a program as run() does; what it wrote, or nothing with `whyNot` set.
    std::optional<std::string> capture(const std::vector<std::string>& argv, double seconds, std::string& whyNot);
    // The exit status of a started program once it has ended (0 when it was waited for before), waiting at
    // most `seconds`; nothing if it runs on.
    std::optional<int> statusWithin(pid_t program, double seconds);
    // Ends a started program with SIGTERM and waits at most `seconds` for it; whether it ended.
    bool end(pid_t program, double seconds);
    // Ends the programs started after `program`, the newest first.
    void endStartedAfter(pid_t program);
    // What the runs of a program wrote to standard output and error, one after another.
    std::string output(const std::string& program) const;
    // The last lines of a program's output, for a failure message.
    std::string lastLines(const std::string& program) const;

private:
    PrivateSession(std::filesystem::path folder, uid_t uid, gid_t gid) : folder_(std::move(folder)), uid_(uid), gid_(gid) {}
    std::optional<pid_t> launch(const std::vector<std::string>& argv, std::string& whyNot,
                                const std::vector<std::string>& extraEnvironment, bool asSessionUser);

    std::filesystem::path folder_;
    uid_t uid_;
    gid_t gid_;
    std::vector<std::string> environment_;
    std::vector<pid_t> started_;
};

// Waits until `done` holds, asking every 20 ms; false once `timeout` has passed without it.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Whether the program is on PATH (or, given with a '/', is there and executable).
std::optional<std::string> programOnPath(const std::string& name);

}  // namespace qorl::testing
