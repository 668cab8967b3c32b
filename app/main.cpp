// Process entry of `qorl`: with no arguments the tray program, otherwise one command, without loading Qt.
#include "app/CommandLine.hpp"
#include "app/Commands.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::filesystem::path home() {
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/";
}

// The tray program is installed beside this one while building, and in libexec once installed.
std::filesystem::path trayProgram(const std::filesystem::path& self) {
    const std::filesystem::path folder = self.empty() ? std::filesystem::path(".") : self.parent_path();
    for (const std::filesystem::path& candidate : {folder / "qorl-tray", folder / "../libexec/qorl/qorl-tray"}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return folder / "qorl-tray";
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto command = qorl::CommandLine::parse(arguments);
    if (!command) {
        std::cerr << "qorl: " << command.error() << " See `qorl --help`.\n";
        return qorl::exitUsage;
    }
    if (command->verb != qorl::CommandLine::Verb::tray) return qorl::runCommand(*command, home(), std::cout, std::cerr);

    // The tray program gets this command's path, which is the one to start at login.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) setenv("QORL_COMMAND", self.c_str(), 1);
    const std::filesystem::path tray = trayProgram(error ? std::filesystem::path() : self);
    execl(tray.c_str(), tray.c_str(), static_cast<char*>(nullptr));
    std::cerr << "qorl: could not start the tray program " << tray << ": " << std::strerror(errno) << '\n';
    return qorl::exitFailure;
}
