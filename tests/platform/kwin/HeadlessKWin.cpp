// A private headless KWin for tests, on a session bus of its own.
#include "tests/platform/kwin/HeadlessKWin.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

namespace qorl::testing {

std::unique_ptr<HeadlessKWin> HeadlessKWin::start(int outputs, std::string& whyNot, bool xwayland) {
    const auto installed = programOnPath("kwin_wayland");
    if (!installed) {
        whyNot = "KWin is not installed (Debian package kwin-wayland)";
        return nullptr;
    }
    if (!programOnPath("dbus-daemon") || !programOnPath("dbus-send")) {
        whyNot = "dbus-daemon is not installed (Debian package dbus-daemon)";
        return nullptr;
    }
    auto session = PrivateSession::make("kwin", whyNot);
    if (!session) return nullptr;

    // The installed KWin carries file capabilities, which an ordinary user in a container may not take
    // on: a copy has none. KWin checks its own file name, so the copy keeps it.
    const std::filesystem::path copy = session->folder() / "bin" / "kwin_wayland";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(*installed, copy);
    std::filesystem::permissions(copy.parent_path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                         std::filesystem::perms::others_exec);

    const std::filesystem::path bus = session->runtimeFolder() / "bus";
    const std::string address = "unix:path=" + bus.string();
    if (!session->start({"dbus-daemon", "--session", "--nofork", "--address=" + address}, whyNot)) return nullptr;
    if (!waitFor([&] { return acceptsConnections(bus); }, std::chrono::seconds(10))) {
        whyNot = "the session bus did not start";
        return nullptr;
    }
    session->addEnvironment("DBUS_SESSION_BUS_ADDRESS=" + address);
    if (xwayland && !programOnPath("Xwayland")) {
        whyNot = "Xwayland is not installed (Debian package xwayland)";
        return nullptr;
    }
    std::unique_ptr<HeadlessKWin> started(new HeadlessKWin(std::move(session), address, copy.string(), outputs, xwayland));
    if (!started->startKWin(whyNot)) return nullptr;
    started->session_->addEnvironment("WAYLAND_DISPLAY=wayland-kwin");
    return started;
}

bool HeadlessKWin::startKWin(std::string& whyNot) {
    std::vector<std::string> argv{program_, "--virtual", "--no-lockscreen", "--width", "1280", "--height", "800",
                                  "--output-count", std::to_string(outputs_), "--socket", "wayland-kwin"};
    if (xwayland_) argv.push_back("--xwayland");
    const auto kwin = session_->start(argv, whyNot, {"KWIN_COMPOSE=Q"});
    if (!kwin) return false;
    kwin_ = *kwin;
    const bool answers = waitFor(
        [&] {
            std::string ignored;
            // A named list: g++ 16 takes the temporary one's destruction here for freeing a pointer into it.
            const std::vector<std::string> call{"--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.NameHasOwner",
                                                "string:org.kde.KWin"};
            const auto reply = busCall(call, ignored);
            return reply && reply->find("boolean true") != std::string::npos;
        },
        std::chrono::seconds(30));
    if (!answers || !acceptsConnections(session_->runtimeFolder() / "wayland-kwin")) {
        whyNot = "KWin did not start; the end of its log:" + session_->lastLines("kwin_wayland");
        return false;
    }
    if (xwayland_ && !waitFor([&] { return !(xDisplay_ = findXDisplay()).empty(); }, std::chrono::seconds(20))) {
        whyNot = "KWin's Xwayland did not start; the end of KWin's log:" + session_->lastLines("kwin_wayland");
        return false;
    }
    return true;
}

std::string HeadlessKWin::findXDisplay() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".X") || !name.ends_with("-lock")) continue;
        pid_t server = 0;
        std::ifstream(entry.path()) >> server;
        // The fourth field of /proc/PID/stat is the parent's id; the name before it is in parentheses.
        std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto afterName = line.rfind(')');
        if (server <= 0 || afterName == std::string::npos) continue;
        std::istringstream fields(line.substr(afterName + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if ((server == kwin_ || parent == kwin_) && acceptsConnections("/tmp/.X11-unix/X" + name.substr(2, name.size() - 7))) {
            return ":" + name.substr(2, name.size() - 7);
        }
    }
    return {};
}

std::optional<std::string> HeadlessKWin::busCall(const std::vector<std::string>& arguments, std::string& whyNot) {
    std::vector<std::string> argv{"dbus-send", "--session", "--print-reply"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return session_->capture(argv, 10, whyNot);
}

std::optional<std::string> HeadlessKWin::evaluate(const std::string& script, std::string& whyNot) {
    const std::string name = "qorl-test-" + std::to_string(++evaluations_);
    const std::string marker = "QORLTEST " + name + " ";
    const std::filesystem::path file = session_->folder() / (name + ".js");
    std::ofstream(file) << "var result;\n" << script << "\nprint(\"" << marker << "\" + JSON.stringify(result));\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    const auto loaded = busCall({"--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
                                 "string:" + file.string(), "string:" + name},
                                whyNot);
    if (!loaded) return std::nullopt;
    const auto at = loaded->find("int32 ");
    const std::string id = at == std::string::npos ? "-1" : loaded->substr(at + 6, loaded->find('\n', at) - at - 6);
    std::string ignored;
    if (!busCall({"--dest=org.kde.KWin", "/Scripting/Script" + id, "org.kde.kwin.Script.run"}, ignored) &&
        !busCall({"--dest=org.kde.KWin", "/" + id, "org.kde.kwin.Script.run"}, whyNot)) {
        return std::nullopt;
    }
    std::optional<std::string> value;
    waitFor(
        [&] {
            const std::string log = session_->output("kwin_wayland");
            const auto found = log.find(marker);
            if (found == std::string::npos) return false;
            value = log.substr(found + marker.size(), log.find('\n', found) - found - marker.size());
            return true;
        },
        std::chrono::seconds(5));
    busCall({"--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript", "string:" + name}, ignored);
    if (!value) whyNot = "the script printed nothing; the end of KWin's log:" + session_->lastLines("kwin_wayland");
    return value;
}

bool HeadlessKWin::scriptLoaded(const std::string& name) {
    std::string ignored;
    const auto reply =
        busCall({"--dest=org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", "string:" + name}, ignored);
    return reply && reply->find("boolean true") != std::string::npos;
}

}  // namespace qorl::testing
