// A private headless GNOME Shell for tests, with the tests' extension and the program's installed in the
// session user's folder and enabled before it starts, on a session bus of its own.
#include "tests/platform/gnome/HeadlessGnome.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

std::unique_ptr<HeadlessGnome> HeadlessGnome::start(int monitors, std::string& whyNot, ProgramExtension program,
                                                    const std::string& trusted) {
    if (!programOnPath("gnome-shell")) {
        whyNot = "GNOME Shell is not installed (Debian package gnome-shell)";
        return nullptr;
    }
    for (const char* needed : {"dbus-daemon", "gdbus", "unshare", "setpriv"}) {
        if (!programOnPath(needed)) {
            whyNot = std::string(needed) + " is not installed";
            return nullptr;
        }
    }
    auto session = PrivateSession::make("gnome", whyNot);
    if (!session) return nullptr;
    // GNOME Shell 45 loads extensions as ES modules, the ones before as scripts.
    const auto version = session->capture({"gnome-shell", "--version"}, 10, whyNot);
    if (!version) return nullptr;
    const auto digit = version->find_first_of("0123456789");
    const bool modules = digit != std::string::npos && std::stoi(version->substr(digit)) >= 45;

    // The extensions in the user's folder, the tests' own always, and enabled in the settings the Shell reads
    // at start (a key file, so that no settings service is needed).
    const std::filesystem::path extensions = session->home() / ".local/share/gnome-shell/extensions";
    std::vector<std::filesystem::path> installed{modules ? QORL_GNOME_TEST_EXTENSION_MODULE : QORL_GNOME_TEST_EXTENSION_LEGACY};
    if (program != ProgramExtension::missing) {
        installed.emplace_back(modules ? QORL_GNOME_EXTENSION_MODULE : QORL_GNOME_EXTENSION_LEGACY);
    }
    for (const std::filesystem::path& extension : installed) {
        std::filesystem::create_directories(extensions / extension.filename());
        for (const char* file : {"extension.js", "metadata.json"}) {
            std::filesystem::copy_file(extension / file, extensions / extension.filename() / file);
        }
    }
    const std::string trust = program == ProgramExtension::anotherCopys ? "/opt/another/qorl-tray" : trusted;
    const std::filesystem::path script = extensions / "qorl@quoril.org/extension.js";
    const auto rewrite = [&](const std::string& pattern, const std::string& replacement) {
        std::stringstream text;
        text << std::ifstream(script).rdbuf();
        std::ofstream(script) << std::regex_replace(text.str(), std::regex(pattern), replacement);
    };
    if (program != ProgramExtension::missing && !trust.empty()) {
        rewrite("const QUORIL_TRAY = .*;", "const QUORIL_TRAY = \"" + trust + "\";");
    }
    if (program == ProgramExtension::olderVersion) rewrite("const QUORIL_VERSION = [0-9]+;", "const QUORIL_VERSION = 2;");
    const std::filesystem::path settings = session->home() / ".config/glib-2.0/settings";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "keyfile") << "[org/gnome/shell]\nenabled-extensions=['qorl@quoril.org', 'qorl-test@quoril.org']\n"
                                           "disable-user-extensions=false\n";
    session->handOver(session->home() / ".local");
    session->handOver(session->home() / ".config");
    session->addEnvironment("GSETTINGS_BACKEND=keyfile");

    const std::filesystem::path bus = session->runtimeFolder() / "bus";
    const std::string address = "unix:path=" + bus.string();
    if (!session->start({"dbus-daemon", "--config-file=" QORL_SESSION_BUS_CONFIG, "--nofork", "--address=" + address}, whyNot)) return nullptr;
    if (!waitFor([&] { return acceptsConnections(bus); }, std::chrono::seconds(10))) {
        whyNot = "the session bus did not start";
        return nullptr;
    }
    session->addEnvironment("DBUS_SESSION_BUS_ADDRESS=" + address);
    std::unique_ptr<HeadlessGnome> started(new HeadlessGnome(std::move(session), monitors));
    if (!started->startShell(whyNot)) return nullptr;
    started->session_->addEnvironment("WAYLAND_DISPLAY=wayland-gnome");
    started->session_->addEnvironment("XDG_SESSION_TYPE=wayland");
    return started;
}

bool HeadlessGnome::startShell(std::string& whyNot) {
    std::vector<std::string> argv{QORL_RUN_GNOME_SHELL, "nobody", QORL_SYSTEM_BUS_CONFIG, "--headless", "--wayland",
                                  "--no-x11", "--wayland-display", "wayland-gnome"};
    for (int i = 0; i < monitors_; ++i) {
        argv.push_back("--virtual-monitor");
        argv.push_back("1280x800");
    }
    if (::geteuid() != 0) argv[1] = std::to_string(::geteuid());
    const auto shell = session_->startPrivileged(argv, whyNot, {"XDG_SESSION_TYPE=wayland"});
    if (!shell) return false;
    shell_ = *shell;
    const bool answers = waitFor(
        [&] {
            std::string ignored;
            return testCall("Windows", {}, ignored).has_value();
        },
        std::chrono::seconds(60));
    if (!answers) {
        whyNot = "GNOME Shell did not start with the extension; the end of its log:" + session_->lastLines("run-gnome-shell.sh");
        return false;
    }
    return true;
}

std::optional<std::string> HeadlessGnome::busCall(const std::vector<std::string>& arguments, std::string& whyNot) {
    // gdbus writes text in the locale's encoding: UTF-8, so that titles and labels come back whole.
    std::vector<std::string> argv{"env", "LC_ALL=C.UTF-8", "gdbus", "call", "--session"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return session_->capture(argv, 10, whyNot);
}

std::optional<std::string> HeadlessGnome::testCall(const std::string& method, const std::vector<std::string>& arguments,
                                                   std::string& whyNot) {
    std::vector<std::string> call{"--dest", "org.gnome.Shell", "--object-path", "/org/quoril/Qorl/GnomeTest", "--method",
                                  "org.quoril.Qorl.GnomeTest1." + method};
    call.insert(call.end(), arguments.begin(), arguments.end());
    return busCall(call, whyNot);
}

bool HeadlessGnome::press(const std::vector<std::uint32_t>& keysyms) {
    std::string list = "[";
    for (std::uint32_t keysym : keysyms) list += (list.size() > 1 ? ", uint32 " : "uint32 ") + std::to_string(keysym);
    std::string whyNot;
    return testCall("Press", {list + "]"}, whyNot).has_value();
}

namespace {

// gdbus prints ('<json>',): the JSON between the quotes, which none of the tests' titles contain.
nlohmann::json jsonOf(const std::optional<std::string>& reply) {
    if (!reply) return nullptr;
    const auto from = reply->find('\'');
    const auto to = reply->rfind('\'');
    if (from == std::string::npos || to <= from) return nullptr;
    return nlohmann::json::parse(reply->substr(from + 1, to - from - 1), nullptr, false);
}

Frame frameOf(const nlohmann::json& f) {
    return Frame{f["x"].get<double>(), f["y"].get<double>(), f["width"].get<double>(), f["height"].get<double>()};
}

}  // namespace

std::vector<ShellWindow> HeadlessGnome::windows() {
    std::string whyNot;
    const auto list = jsonOf(testCall("Windows", {}, whyNot));
    std::vector<ShellWindow> windows;
    if (!list.is_array()) return windows;
    for (const auto& w : list) {
        windows.push_back({w["title"].is_string() ? w["title"].get<std::string>() : std::string(), w["id"].get<std::string>(),
                           frameOf(w["frame"]), w["focused"].get<bool>(),
                           w["shortcutsReachIt"].get<bool>()});
    }
    return windows;
}

std::vector<Frame> HeadlessGnome::workAreas() {
    std::string whyNot;
    const auto context = jsonOf(testCall("Context", {}, whyNot));
    std::vector<Frame> areas;
    if (!context.is_object()) return areas;
    for (const auto& monitor : context["monitors"]) areas.push_back(frameOf(monitor["workArea"]));
    return areas;
}

std::optional<ShellWindow> HeadlessGnome::window(const std::string& title) {
    for (auto& w : windows()) {
        if (w.title == title) return w;
    }
    return std::nullopt;
}

namespace {

std::vector<IndicatorItem> indicatorItems(const nlohmann::json& list) {
    std::vector<IndicatorItem> items;
    for (const auto& entry : list) {
        IndicatorItem item;
        item.separator = entry.value("separator", false);
        item.label = entry.value("label", "");
        item.keys = entry.value("keys", "");
        item.enabled = entry.value("enabled", false);
        item.checked = entry.value("checked", false);
        if (entry.contains("submenu")) item.submenu = indicatorItems(entry["submenu"]);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::optional<std::vector<IndicatorItem>> HeadlessGnome::indicator() {
    std::string whyNot;
    const auto items = jsonOf(testCall("Indicator", {}, whyNot));
    if (!items.is_array()) return std::nullopt;
    return indicatorItems(items);
}

std::optional<OpenMenu> HeadlessGnome::openIndicator() {
    std::string whyNot;
    const auto place = jsonOf(testCall("OpenIndicator", {}, whyNot));
    if (!place.is_object()) return std::nullopt;
    return OpenMenu{place["top"].get<double>(), place["bottom"].get<double>(), frameOf(place["workArea"]),
                    place["scrolls"].get<bool>()};
}

bool HeadlessGnome::chooseItem(const std::string& label) {
    std::string whyNot;
    const auto answer = testCall("ChooseItem", {label}, whyNot);
    return answer && answer->find("true") != std::string::npos;
}

bool HeadlessGnome::setExtensionEnabled(bool enabled) {
    std::string whyNot;
    return busCall({"--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method",
                    std::string("org.gnome.Shell.Extensions.") + (enabled ? "EnableExtension" : "DisableExtension"),
                    "qorl@quoril.org"},
                   whyNot)
        .has_value();
}

}  // namespace qorl::testing
