// A private headless labwc for tests: its own config folder and session folders, run as an ordinary user when the
// tests run as root.
#include "tests/platform/labwc/HeadlessLabwc.hpp"

#include "tests/platform/UnixSocketWaiting.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qorl::testing {
namespace {

namespace fs = std::filesystem;

void writeReadable(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

}  // namespace

std::unique_ptr<HeadlessLabwc> HeadlessLabwc::start(const std::string& rcXml, const std::string& themeOverride,
                                                    int outputs, std::string& whyNot) {
    for (const char* program : {"labwc", "wtype", "grim"}) {
        if (!programOnPath(program)) {
            whyNot = std::string(program) + " is not installed (Debian package " + program + ")";
            return nullptr;
        }
    }
    auto session = PrivateSession::make("labwc", whyNot);
    if (!session) return nullptr;
    // labwc reads rc.xml and themerc-override from the folder -C names.
    const fs::path config = session->folder() / "labwc";
    fs::create_directory(config);
    writeReadable(config / "rc.xml", rcXml);
    writeReadable(config / "themerc-override", themeOverride);
    const auto pid = session->start({"labwc", "-C", config.string()}, whyNot,
                                    {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman",
                                     "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs)});
    if (!pid) return nullptr;
    std::unique_ptr<HeadlessLabwc> started(new HeadlessLabwc(std::move(session), *pid));

    const fs::path runtime = started->session_->runtimeFolder();
    const bool listening = waitFor(
        [&] {
            for (const auto& entry : fs::directory_iterator(runtime)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("wayland-") && !name.ends_with(".lock") && acceptsConnections(entry.path())) {
                    started->session_->addEnvironment("WAYLAND_DISPLAY=" + name);
                    return true;
                }
            }
            return started->exitedWithin(0);
        },
        std::chrono::seconds(10));
    if (!listening || started->exitedWithin(0)) {
        whyNot = "labwc did not start; the end of its log:" + started->session_->lastLines("labwc");
        return nullptr;
    }
    // A keyboard for the whole session, as a real seat has: without one, each wtype brings the first keyboard,
    // and keys that follow at once may reach labwc before it has taken that keyboard's keymap.
    if (!started->startClient({"wtype", "-s", "600000"}, whyNot)) return nullptr;
    // The outputs are there once grim can take them.
    std::string notYet;
    if (!waitFor([&] { return started->screenshot(notYet).has_value(); }, std::chrono::seconds(10))) {
        whyNot = "labwc showed no output: " + notYet;
        return nullptr;
    }
    return started;
}

bool HeadlessLabwc::press(const std::vector<std::string>& wtypeArguments, std::string& whyNot) {
    std::vector<std::string> argv{"wtype"};
    argv.insert(argv.end(), wtypeArguments.begin(), wtypeArguments.end());
    return session_->run(argv, 5, whyNot);
}

std::optional<Screenshot> HeadlessLabwc::screenshot(std::string& whyNot) {
    const fs::path file = session_->runtimeFolder() / "screenshot.ppm";
    if (!session_->run({"grim", "-t", "ppm", file.string()}, 10, whyNot)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::error_code ignored;
    fs::remove(file, ignored);
    auto shot = readPpm(bytes);
    if (!shot) whyNot = "grim wrote no PPM image";
    return shot;
}

std::vector<std::string> footInColour(const std::string& colour, const std::string& appId) {
    // Newer foot (1.28 in Debian unstable) has its colours in [colors-dark] and refuses [colors], which 1.21 reads.
    static const bool darkSection =
        std::system("foot --check-config -o colors-dark.background=000000 >/dev/null 2>&1") == 0;
    return {"foot", "-o", "resize-by-cells=no", "-o",
            std::string(darkSection ? "colors-dark" : "colors") + ".background=" + colour, "--app-id=" + appId,
            "sh", "-c", "printf '\\033[?25l'; exec sleep 600"};
}

}  // namespace qorl::testing
