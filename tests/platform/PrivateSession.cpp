// A desktop session of a test's own, its programs run as one ordinary user.
#include "tests/platform/PrivateSession.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qorl::testing {
namespace {

// Only the last part of the path counts: "/usr/bin/foo" and "foo" both log to "foo.log". Runs of
// the same program therefore share one log, which output() finds again by the same rule.
std::string logName(const std::string& program) { return std::filesystem::path(program).filename().string() + ".log"; }

}  // namespace

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The wait may overrun by one pause of 20 ms and the time the condition itself takes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::string> programOnPath(const std::string& name) {
    // A name with a slash is a path already and is checked as it stands, without a search, as a
    // shell does.
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::unique_ptr<PrivateSession> PrivateSession::make(const std::string& name, std::string& whyNot) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("qorl-" + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        whyNot = "cannot make a temporary folder";
        return nullptr;
    }
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directory(folder / "run");
    std::filesystem::create_directory(folder / "home");
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    // The session exists before the steps that can still fail, so an early return below destroys
    // it and its destructor removes the folder.
    std::unique_ptr<PrivateSession> session(new PrivateSession(folder, uid, gid));
    // As root, the programs run as nobody; otherwise they run as the current user and the folders
    // already have the right owner.
    if (uid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            whyNot = "the tests run as root and there is no user nobody to run the session as";
            return nullptr;
        }
        session->uid_ = nobody->pw_uid;
        session->gid_ = nobody->pw_gid;
        ::chmod(folder.c_str(), 0755);
        // The session folder itself stays with root, readable and searchable for others so that
        // nobody can reach the two folders inside. Only those two change hands.
        if (::chown((folder / "run").c_str(), session->uid_, session->gid_) != 0 ||
            ::chown((folder / "home").c_str(), session->uid_, session->gid_) != 0) {
            whyNot = "cannot give the session's folders to nobody";
            return nullptr;
        }
    }
    ::chmod((folder / "run").c_str(), 0700);
    return session;
}

PrivateSession::~PrivateSession() {
    // Newest first, so a program is still there while those started after it shut down. Each gets
    // SIGTERM and up to 5 seconds to end before it is killed.
    for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
        ::kill(*it, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(*it, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(*it, SIGKILL);
        ::waitpid(*it, nullptr, 0);
    }
    std::error_code ignored;
    // Comes after the programs have been ended, so they do not write into the folder while it is
    // being removed.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void PrivateSession::handOver(const std::filesystem::path& path) const {
    // Only root can give files away, and without root the files belong to the session's user
    // anyway.
    if (::geteuid() != 0) return;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            // lchown() changes a link itself and not the file it points to, which may lie outside
            // the session.
            [[maybe_unused]] const int ignored = ::lchown(entry.path().c_str(), uid_, gid_);
        }
    }
    [[maybe_unused]] const int ignored = ::lchown(path.c_str(), uid_, gid_);
}

void PrivateSession::writeConfig(const std::string& text) const {
    const auto folder = home() / ".config" / "qorl";
    std::filesystem::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before the rename.
    std::ofstream(folder / "config.json.new") << text;
    handOver(home() / ".config");
    // Renaming within one folder replaces the old file in a single step: a program reading the
    // configuration finds the old text or the new, never a part. The owner is set beforehand, so
    // the file is readable for the session's user from the moment it appears.
    std::filesystem::rename(folder / "config.json.new", folder / "config.json");
}

std::optional<pid_t> PrivateSession::start(const std::vector<std::string>& argv, std::string& whyNot,
                                           const std::vector<std::string>& environment) {
    return launch(argv, whyNot, environment, true);
}

std::optional<pid_t> PrivateSession::startPrivileged(const std::vector<std::string>& argv, std::string& whyNot,
                                                     const std::vector<std::string>& environment) {
    return launch(argv, whyNot, environment, false);
}

// Starts a program with an environment built from scratch and its output going to a log in the
// session folder. It returns as soon as the process is forked: a failure in the child shows only
// as exit status 126 or 127, not in whyNot.
std::optional<pid_t> PrivateSession::launch(const std::vector<std::string>& argv, std::string& whyNot,
                                            const std::vector<std::string>& extraEnvironment, bool asSessionUser) {
    const auto program = argv.empty() ? std::nullopt : programOnPath(argv[0]);
    if (!program) {
        whyNot = (argv.empty() ? std::string("no program") : argv[0]) + " is not installed";
        return std::nullopt;
    }
    // Everything the child needs is made before fork, which then only calls async-signal-safe functions.
    std::vector<std::string> environment{"HOME=" + home().string(), "XDG_RUNTIME_DIR=" + runtimeFolder().string(),
                                         "PATH=/usr/bin:/bin"};
    // A sanitizer build's settings reach the programs under test as they reach the tests.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // A variable that is not set is left out rather than passed on empty.
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    environment.insert(environment.end(), environment_.begin(), environment_.end());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    // These pointers lead into the strings of `environment`, which must not change from here until
    // the child has called execve().
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // The program gets its resolved path as argument 0, so execve() needs no search of its own.
    std::vector<char*> args{const_cast<char*>(program->c_str())};
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);
    const std::string logPath = (folder_ / logName(argv[0])).string();
    const bool dropRoot = asSessionUser && ::geteuid() == 0;
    const uid_t uid = uid_;
    const gid_t gid = gid_;

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the privileges are dropped, since under root the session folder is
        // writable only for root. Appending keeps the output of earlier runs, which capture()
        // relies on.
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        // Groups first and the user last: once the user is changed, the process may no longer
        // change its groups. If any step fails the child exits with 126 rather than run the
        // program as root.
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0) {
        whyNot = "cannot start a process for " + argv[0];
        return std::nullopt;
    }
    // The list keeps the order of starting, on which the destructor and endStartedAfter() depend.
    started_.push_back(pid);
    return pid;
}

bool PrivateSession::run(const std::vector<std::string>& argv, double seconds, std::string& whyNot) {
    const auto pid = start(argv, whyNot);
    if (!pid) return false;
    const auto status = statusWithin(*pid, seconds);
    if (!status) {
        // Asks the program to stop and allows one more second. If it is still running after that
        // it stays in started_, and the destructor kills it.
        end(*pid, 1);
        whyNot = argv[0] + " did not end within " + std::to_string(seconds) + " s";
        return false;
    }
    // A program ended by a signal counts as failed, like one with a nonzero exit code.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        whyNot = argv[0] + " failed; the end of its output:" + lastLines(argv[0]);
        return false;
    }
    return true;
}

std::optional<std::string> PrivateSession::capture(const std::vector<std::string>& argv, double seconds,
                                                   std::string& whyNot) {
    // The log may hold output of earlier runs. If it has 120 bytes now, the result starts at byte
    // 120 and contains only what this run added.
    const std::size_t before = argv.empty() ? 0 : output(argv[0]).size();
    if (!run(argv, seconds, whyNot)) return std::nullopt;
    return output(argv[0]).substr(before);
}

// The result is the raw status from waitpid(), to be read with WIFEXITED and WEXITSTATUS; nothing
// means that the program is still running.
std::optional<int> PrivateSession::statusWithin(pid_t program, double seconds) {
    // One already waited for has ended.
    if (std::find(started_.begin(), started_.end(), program) == started_.end()) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    // The program is checked before the clock, so even a limit of 0 seconds notices one that has
    // already ended.
    while (::waitpid(program, &status, WNOHANG) != program) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once waited for, the process id may be given to an unrelated process, so it must leave the
    // list of those that get signals.
    std::erase(started_, program);
    return status;
}

bool PrivateSession::end(pid_t program, double seconds) {
    if (std::find(started_.begin(), started_.end(), program) == started_.end()) return true;
    ::kill(program, SIGTERM);
    // False means that the program did not end in time; it then stays in started_.
    return statusWithin(program, seconds).has_value();
}

void PrivateSession::endStartedAfter(pid_t program) {
    const auto from = std::find(started_.begin(), started_.end(), program);
    if (from == started_.end()) return;
    // A copy, because the loop erases from started_, which would invalidate iterators into it.
    // With 10, 20, 30 started and 10 given, 30 ends first, then 20, and 10 keeps running.
    const std::vector<pid_t> later(from + 1, started_.end());
    for (auto it = later.rbegin(); it != later.rend(); ++it) {
        ::kill(*it, SIGTERM);
        ::waitpid(*it, nullptr, 0);
        std::erase(started_, *it);
    }
}

std::string PrivateSession::output(const std::string& program) const {
    // A program that has not written a log yet gives an empty string, so capture() then counts
    // from 0.
    std::ifstream in(folder_ / logName(program));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string PrivateSession::lastLines(const std::string& program) const {
    std::istringstream in(output(program));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    // With 7 lines it starts at index 2 and takes the last 5. The comparison comes first because
    // the sizes are unsigned, and 3 - 5 would wrap to a huge number.
    for (std::size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) tail += "\n  " + lines[i];
    return tail;
}

}  // namespace qorl::testing
