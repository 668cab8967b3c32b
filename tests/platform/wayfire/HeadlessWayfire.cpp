// A private headless Wayfire for tests: its own session folders and ini, run as an ordinary user when the
// tests run as root, and keys pressed through its bindings with wtype.
#include "tests/platform/wayfire/HeadlessWayfire.hpp"

#include "tests/platform/UnixSocketWaiting.hpp"

#include <chrono>
#include <fstream>
#include <thread>

namespace qorl::testing {

namespace {

std::string iniText(const std::string& plugins, const std::string& extraIni) {
    return "[core]\nplugins = " + plugins + "\nxwayland = false\n" + extraIni;
}

}  // namespace

std::unique_ptr<HeadlessWayfire> HeadlessWayfire::start(const std::string& plugins, const std::string& extraIni,
                                                        int outputs, std::string& whyNot) {
    if (!programOnPath("wayfire")) {
        whyNot = "wayfire is not installed (Debian package wayfire, 0.10 in sid)";
        return nullptr;
    }
    auto session = PrivateSession::make("wayfire", whyNot);
    if (!session) return nullptr;
    const std::filesystem::path ini = session->folder() / "wayfire.ini";
    const auto pid = [&] {
        std::ofstream(ini) << iniText(plugins, extraIni);
        std::filesystem::permissions(ini, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                              std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        session->handOver(ini);
        return session->start({"wayfire", "-c", ini.string()}, whyNot,
                              {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                               "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs)});
    }();
    if (!pid) return nullptr;
    std::unique_ptr<HeadlessWayfire> started(new HeadlessWayfire(std::move(session), *pid));
    started->iniPath_ = ini;

    const bool withIpc = (" " + plugins + " ").find(" ipc ") != std::string::npos;
    const std::filesystem::path runtime = started->runtimeFolder();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) started->display_ = name;
        }
        if (!started->display_.empty()) {
            started->socketPath_ = runtime / ("wayfire-" + started->display_ + "-.socket");
            if (!withIpc || acceptsConnections(started->socketPath_.string())) {
                started->session_->addEnvironment("WAYLAND_DISPLAY=" + started->display_);
                started->session_->addEnvironment("WAYFIRE_SOCKET=" + started->socketPath_.string());
                return started;
            }
        }
        if (started->session_->statusWithin(started->pid_, 0)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    whyNot = "wayfire did not start; the end of its log:" + started->session_->lastLines("wayfire");
    return nullptr;
}

void HeadlessWayfire::writeIni(const std::string& plugins, const std::string& extraIni) {
    const std::filesystem::path next = iniPath_.string() + ".new";
    std::ofstream(next) << iniText(plugins, extraIni);
    std::filesystem::permissions(next, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    session_->handOver(next);
    std::filesystem::rename(next, iniPath_);
}

std::vector<std::string> keysBeforeCode(const std::string& keysym, std::uint32_t code) {
    // Keys no binding of the tests uses, typed without modifiers. No capital letters: from the seventy-second
    // key on, wtype's capitals leave the keys after them unseen by Wayfire's bindings.
    std::vector<std::string> names;
    for (int i = 1; i <= 35; ++i) names.push_back("F" + std::to_string(i));
    for (int i = 0; i <= 9; ++i) names.push_back("KP_" + std::to_string(i));
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (const char* name : {"KP_Add", "KP_Subtract", "KP_Multiply", "KP_Divide", "KP_Decimal", "KP_Enter", "KP_Equal",
                             "KP_Separator", "comma", "period", "slash", "semicolon", "apostrophe", "bracketleft",
                             "bracketright", "minus", "equal", "grave", "backslash", "Home", "End", "Prior", "Next",
                             "Insert", "Delete", "Help", "Menu", "Find", "Redo", "Undo"}) {
        names.emplace_back(name);
    }
    std::vector<std::string> arguments;
    for (const std::string& name : names) {
        if (arguments.size() / 2 + 1 >= code) break;
        if (name == keysym) continue;
        arguments.push_back("-k");
        arguments.push_back(name);
    }
    return arguments;
}

bool HeadlessWayfire::press(const std::vector<std::string>& modifiers, const std::string& keysym, std::uint32_t code,
                            std::string& whyNot) {
    if (!programOnPath("wtype")) {
        whyNot = "wtype is not installed (Debian package wtype)";
        return false;
    }
    std::vector<std::string> argv{"wtype"};
    for (std::string& filler : keysBeforeCode(keysym, code)) argv.push_back(std::move(filler));
    for (const std::string& modifier : modifiers) argv.insert(argv.end(), {"-M", modifier});
    argv.insert(argv.end(), {"-k", keysym});
    for (const std::string& modifier : modifiers) argv.insert(argv.end(), {"-m", modifier});
    return session_->run(argv, 10, whyNot);
}

std::vector<std::string> footWindow(const std::string& appId) {
    std::vector<std::string> argv{"foot", "-o", "resize-by-cells=no"};
    if (!appId.empty()) argv.insert(argv.end(), {"--app-id", appId});
    argv.insert(argv.end(), {"sleep", "600"});
    return argv;
}

}  // namespace qorl::testing
