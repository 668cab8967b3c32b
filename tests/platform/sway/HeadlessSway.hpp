// A private headless sway for tests: its own runtime folder, run as an ordinary user when the tests run as root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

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
    // Whether the process has ended, waiting at most `seconds` for it.
    bool exitedWithin(double seconds);

private:
    HeadlessSway(std::filesystem::path folder, pid_t pid, std::string socketPath)
        : folder_(std::move(folder)), pid_(pid), socketPath_(std::move(socketPath)) {}

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string socketPath_;
};

}  // namespace qorl::testing
