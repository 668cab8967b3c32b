// A private headless sway for tests: its own session folders, run as an ordinary user when the tests run as root.
#include "tests/platform/sway/HeadlessSway.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"


#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::testing {

// Brings up a sway that tests can connect to, and gives the command for a plain window inside it.
// Starting writes the config into a fresh private session, launches sway there, then polls the
// runtime folder for up to 10 seconds until an IPC socket accepts connections and a Wayland socket
// name is present. Both names then go into the session's environment, so this must finish before a
// client is started. On failure the result is null and the reason is in `whyNot`.
std::unique_ptr<HeadlessSway> HeadlessSway::start(const std::string& config, std::string& whyNot) {
    if (!programOnPath("sway")) {
        whyNot = "sway is not installed (Debian package sway)";
        return nullptr;
    }
    auto session = PrivateSession::make("sway", whyNot);
    if (!session) return nullptr;
    const std::filesystem::path configPath = session->folder() / "config";
    std::ofstream(configPath) << config;
    // Mode 0644: sway may run as another user than the one that wrote the file, and must still be
    // able to read it.
    std::filesystem::permissions(configPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const auto pid = session->start({"sway", "-c", configPath.string()}, whyNot,
                                    {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    if (!pid) return nullptr;
    // From here the object owns the session, so the failing return below releases it too. The
    // constructor is private, which rules out make_unique.
    std::unique_ptr<HeadlessSway> started(new HeadlessSway(std::move(session), *pid));

    // The socket's name carries sway's process id, so it is looked for rather than built.
    const std::filesystem::path runtime = started->runtimeFolder();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string display;
        for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("sway-ipc.") && name.ends_with(".sock") && acceptsConnections(entry.path())) {
                started->socketPath_ = entry.path().string();
            }
            // The lock file "wayland-1.lock" lies beside the socket "wayland-1" and must not be
            // taken for the display.
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) display = name;
        }
        if (!started->socketPath_.empty() && !display.empty()) {
            started->session_->addEnvironment("WAYLAND_DISPLAY=" + display);
            started->session_->addEnvironment("SWAYSOCK=" + started->socketPath_);
            return started;
        }
        // A sway that has already ended, for instance over a bad config, ends the wait at once
        // instead of after 10 seconds.
        if (started->exitedWithin(0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    whyNot = "sway did not start; the end of its log:" + started->session_->lastLines("sway");
    return nullptr;
}

std::vector<std::string> footWindowCommand() {
    // Asked once per process; a non-zero status, also when the shell finds no foot, selects the
    // command without the option.
    static const bool knowsCellResizing =
        std::system("foot --check-config -o resize-by-cells=no >/dev/null 2>&1") == 0;
    if (knowsCellResizing) return {"foot", "-o", "resize-by-cells=no", "sleep", "600"};
    return {"foot", "sleep", "600"};
}

}  // namespace qorl::testing
