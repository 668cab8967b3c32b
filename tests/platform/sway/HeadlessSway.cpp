// A private headless sway for tests: its own runtime folder, run as an ordinary user when the tests run as root.
#include "tests/platform/sway/HeadlessSway.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace qorl::testing {
namespace {

std::optional<std::string> programOnPath(const std::string& name) {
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

// Starts the program with output added to the log, as the given user when this process runs as root.
pid_t spawn(const std::vector<char*>& argv, const std::vector<char*>& envp, const std::string& logPath, bool dropRoot,
            uid_t uid, gid_t gid) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

std::string lastLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    for (std::size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) tail += "\n  " + lines[i];
    return tail;
}

}  // namespace

std::unique_ptr<HeadlessSway> HeadlessSway::start(const std::string& config, std::string& whyNot) {
    const auto sway = programOnPath("sway");
    if (!sway) {
        whyNot = "sway is not installed (Debian package sway)";
        return nullptr;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "qorl-sway-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        whyNot = "cannot make a temporary folder";
        return nullptr;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path runtime = folder / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::create_directory(folder / "home");
    std::ofstream(folder / "config") << config;

    // sway refuses to run as root: then it runs as nobody, in folders nobody may use.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            whyNot = "the tests run as root and there is no user nobody to run sway as";
            std::filesystem::remove_all(folder);
            return nullptr;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        ::chmod(folder.c_str(), 0755);
        ::chmod((folder / "config").c_str(), 0644);
        if (::chown(runtime.c_str(), uid, gid) != 0 || ::chown((folder / "home").c_str(), uid, gid) != 0) {
            whyNot = "cannot give the runtime folder to nobody";
            std::filesystem::remove_all(folder);
            return nullptr;
        }
    }
    ::chmod(runtime.c_str(), 0700);

    // Everything the child needs is made before fork, which then only calls async-signal-safe functions.
    const std::vector<std::string> environment{
        "HOME=" + (folder / "home").string(), "XDG_RUNTIME_DIR=" + runtime.string(), "WLR_BACKENDS=headless",
        "WLR_LIBINPUT_NO_DEVICES=1",     "WLR_RENDERER=pixman",                  "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string configPath = (folder / "config").string();
    const std::string logPath = (folder / "sway.log").string();
    std::vector<char*> argv{const_cast<char*>(sway->c_str()), const_cast<char*>("-c"),
                            const_cast<char*>(configPath.c_str()), nullptr};
    const bool dropRoot = ::geteuid() == 0;

    const pid_t pid = spawn(argv, envp, logPath, dropRoot, uid, gid);
    if (pid < 0) {
        whyNot = "cannot start a process for sway";
        std::filesystem::remove_all(folder);
        return nullptr;
    }
    std::unique_ptr<HeadlessSway> started(new HeadlessSway(folder, pid, uid, gid));

    // The socket's name carries sway's process id, so it is looked for rather than built.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("sway-ipc.") && name.ends_with(".sock")) {
                started->socketPath_ = entry.path().string();
                return started;
            }
        }
        if (started->exitedWithin(0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    whyNot = "sway did not start; the end of its log:" + lastLines(logPath);
    return nullptr;
}

std::optional<pid_t> HeadlessSway::startClient(const std::vector<std::string>& argv, std::string& whyNot,
                                               const std::vector<std::string>& environment) {
    const pid_t pid = spawnClient(argv, whyNot, environment);
    if (pid < 0) return std::nullopt;
    clients_.push_back(pid);
    return pid;
}

std::optional<int> HeadlessSway::clientStatusWithin(pid_t client, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (::waitpid(client, &status, WNOHANG) != client) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::erase(clients_, client);
    return status;
}

std::string HeadlessSway::clientOutput(const std::string& program) const {
    std::ifstream in(folder_ / (std::filesystem::path(program).filename().string() + ".log"));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void HeadlessSway::handOver(const std::filesystem::path& path) const {
    if (::geteuid() != 0) return;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
            [[maybe_unused]] const int ignored = ::lchown(entry.path().c_str(), uid_, gid_);
        }
    }
    [[maybe_unused]] const int ignored = ::lchown(path.c_str(), uid_, gid_);
}

bool HeadlessSway::endSway() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return exitedWithin(5);
}

bool HeadlessSway::runClient(const std::vector<std::string>& argv, double seconds, std::string& whyNot) {
    const pid_t pid = spawnClient(argv, whyNot);
    if (pid < 0) return false;
    clients_.push_back(pid);
    const auto status = clientStatusWithin(pid, seconds);
    if (!status) {
        whyNot = argv[0] + " did not end within " + std::to_string(seconds) + " s";
        return false;
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        whyNot = argv[0] + " failed; the end of its log:" + lastLines(folder_ / (std::filesystem::path(argv[0]).filename().string() + ".log"));
        return false;
    }
    return true;
}

pid_t HeadlessSway::spawnClient(const std::vector<std::string>& argv, std::string& whyNot,
                                const std::vector<std::string>& extraEnvironment) {
    if (argv.empty() || !programOnPath(argv[0])) {
        whyNot = (argv.empty() ? std::string("no program") : argv[0]) + " is not installed";
        return -1;
    }
    const std::filesystem::path runtime = folder_ / "run";
    std::string display;
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) display = name;
    }
    if (display.empty()) {
        whyNot = "sway has no Wayland socket";
        return -1;
    }
    std::vector<std::string> environment{"HOME=" + home().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                         "WAYLAND_DISPLAY=" + display, "SWAYSOCK=" + socketPath_,
                                         "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string program = *programOnPath(argv[0]);
    std::vector<char*> args{const_cast<char*>(program.c_str())};
    for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);
    const std::string logPath = (folder_ / (std::filesystem::path(argv[0]).filename().string() + ".log")).string();
    const bool dropRoot = ::geteuid() == 0;
    const uid_t uid = uid_;
    const gid_t gid = gid_;

    const pid_t pid = spawn(args, envp, logPath, dropRoot, uid, gid);
    if (pid < 0) whyNot = "cannot start a process for " + argv[0];
    return pid;
}

bool HeadlessSway::exitedWithin(double seconds) {
    if (pid_ < 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void HeadlessSway::endClients() {
    for (const pid_t client : clients_) {
        ::kill(client, SIGTERM);
        ::waitpid(client, nullptr, 0);
    }
    clients_.clear();
}

HeadlessSway::~HeadlessSway() {
    // Clients first: they would otherwise see their compositor go and complain in the log.
    endClients();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!exitedWithin(5)) {
            ::kill(pid_, SIGKILL);
            exitedWithin(5);
        }
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

}  // namespace qorl::testing
