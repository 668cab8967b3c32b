// Which desktop the tray program works with, chosen once at start from the environment.
#include "app/BackendChoice.hpp"

#include "platform/wayfire/WayfireDesktop.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace qorl::BackendChoice {
namespace {

// Unset and empty variables both come back as "", so one `empty()` test in `choose` covers both
// cases.
std::string valueOf(const Environment& environment, std::string_view name) {
    return environment(name).value_or("");
}

// A Wayland desktop Quoril cannot work with, known by a variable it gives the programs it starts or by its word in
// XDG_CURRENT_DESKTOP, and what its user can do instead.
struct OtherDesktop {
    std::string_view variable;
    std::string_view word;
    std::string_view line;
};

constexpr OtherDesktop otherDesktops[] = {
    {"NIRI_SOCKET", "niri",
     "qorl: niri places windows in scrolling columns of its own and lets another program move only floating "
     "windows, so Quoril does not work here; niri's own binds in config.kdl (column widths, maximizing a column, "
     "moving to a monitor) place windows its way.\n"},
    {"", "cosmic",
     "qorl: COSMIC lets no other program move a window or take global shortcuts, so Quoril cannot work here; "
     "COSMIC's own tiling and the window shortcuts in its Settings place windows.\n"},
    {"", "river",
     "qorl: river allows one program to manage windows, your river window manager, so Quoril cannot place them "
     "here; that window manager's own bindings do.\n"},
};

// Whether XDG_CURRENT_DESKTOP, a list of words separated by colons, has this one (in lower case), in any case.
bool currentDesktopNames(const Environment& environment, std::string_view word) {
    std::string current = valueOf(environment, "XDG_CURRENT_DESKTOP");
    for (char& c : current) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t start = 0; start <= current.size();) {
        const std::size_t end = std::min(current.find(':', start), current.size());
        if (std::string_view(current).substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

// The desktop named by the environment among those Quoril cannot work with.
const OtherDesktop* otherDesktop(const Environment& environment) {
    for (const OtherDesktop& desktop : otherDesktops) {
        if (!desktop.variable.empty() && !valueOf(environment, desktop.variable).empty()) return &desktop;
    }
    for (const OtherDesktop& desktop : otherDesktops) {
        if (currentDesktopNames(environment, desktop.word)) return &desktop;
    }
    return nullptr;
}

// Whether a process with this id exists, including one of another user's.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

Environment processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // `getenv` needs a terminated string, which a `string_view` does not promise, hence the
        // temporary `std::string`.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

Choice choose(const Environment& environment) {
    // A Wayland session keeps its X11 display for older programs only: grabs there see none of the keys
    // typed into Wayland windows, and moves reach none of them.
    const bool wayland = !valueOf(environment, "WAYLAND_DISPLAY").empty() ||
                         valueOf(environment, "XDG_SESSION_TYPE") == "wayland";
    if (!wayland) return {Backend::x11, {}};
    if (const std::string socket = valueOf(environment, "SWAYSOCK"); !socket.empty()) return {Backend::sway, socket};
    if (const std::string runtime = valueOf(environment, "XDG_RUNTIME_DIR"); !runtime.empty()) {
        if (auto socket = runningSwaySocket(runtime, ::getuid())) return {Backend::sway, std::move(*socket)};
    }
    if (const std::string signature = valueOf(environment, "HYPRLAND_INSTANCE_SIGNATURE"); !signature.empty()) {
        return {Backend::hyprland, signature};
    }
    // Wayfire gives WAYFIRE_SOCKET only to the programs it starts; one started from outside finds the socket.
    if (const auto socket = wayfire::wayfireSocketPath(environment)) {
        std::error_code error;
        if (!valueOf(environment, "WAYFIRE_SOCKET").empty() || currentDesktopNames(environment, "wayfire") ||
            std::filesystem::exists(*socket, error)) {
            return {Backend::wayfire, socket->string()};
        }
    }
    // Budgie 10.10, and Xfce's and LXQt's Wayland sessions, run on labwc under their own names.
    if (!valueOf(environment, "LABWC_PID").empty() || currentDesktopNames(environment, "labwc")) {
        return {Backend::labwc, {}};
    }
    return {Backend::unsupportedWayland, {}};
}

std::optional<std::string> runningSwaySocket(const std::filesystem::path& folder, uid_t uid) {
    const std::string prefix = "sway-ipc." + std::to_string(uid) + ".";
    std::optional<std::string> found;
    std::filesystem::file_time_type newest{};
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty loop, and so no
    // socket, instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".sock")) continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - 5);
        pid_t pid = 0;
        const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // The number must fill the whole middle part: for "42x" parsing stops at the x, short of
        // the end, and the entry is skipped. An id whose process has ended is a leftover socket
        // and is skipped too.
        if (problem != std::errc{} || end != digits.data() + digits.size() || !processRuns(pid)) continue;
        std::error_code timeError;
        const auto time = entry.last_write_time(timeError);
        // The first live socket is taken even when its time cannot be read. `last_write_time` then
        // yields the earliest possible time, so a later entry with a readable time replaces it.
        if (!found || (!timeError && time > newest)) {
            found = entry.path().string();
            newest = time;
        }
    }
    return found;
}

std::string whyNotHere(const Environment& environment) {
    if (const OtherDesktop* desktop = otherDesktop(environment)) return std::string(desktop->line);
    return "qorl: this is a Wayland session, where no program can take global shortcuts or move the windows "
           "of other programs by itself, and Quoril works with these Wayland compositors so far: sway, Hyprland, Wayfire, "
           "KWin (KDE Plasma) and GNOME Shell. Log in to one of those or to an X11 session to use it, or bind keys in your desktop's own settings to commands such as "
           "`qorl run half left`.\n";
}

}  // namespace qorl::BackendChoice
