// The backend chosen from the environment at start, and sway's and Wayfire's sockets found from outside them.
#include "app/BackendChoice.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qorl {
namespace {

using B = BackendChoice::Backend;
using Variables = std::map<std::string, std::string>;

// The returned function holds a reference to the map, so the map has to outlive every call. A
// missing name gives nullopt while a name set to "" gives an empty string, which lets the
// emptyWaylandDisplay case differ from one without the variable.
BackendChoice::Environment environmentOf(const Variables& variables) {
    return [&variables](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(std::string(name));
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

struct Case {
    const char* name;
    Variables variables;
    BackendChoice::Choice expected;
};

class BackendChoiceTest : public ::testing::TestWithParam<Case> {};

TEST_P(BackendChoiceTest, FollowsTheSession) {
    EXPECT_EQ(BackendChoice::choose(environmentOf(GetParam().variables)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, BackendChoiceTest,
    ::testing::Values(
        Case{"x11", {{"DISPLAY", ":0"}}, {B::x11, ""}},
        Case{"x11SessionType", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, {B::x11, ""}},
        Case{"emptyWaylandDisplay", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, {B::x11, ""}},
        // sway exports its socket to what it starts; in an X11 session it is someone else's.
        Case{"swaysockInX11", {{"DISPLAY", ":0"}, {"SWAYSOCK", "/run/user/1/sway-ipc.1.2.sock"}}, {B::x11, ""}},
        Case{"sway",
             {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1/sway-ipc.1.2.sock"}},
             {B::sway, "/run/user/1/sway-ipc.1.2.sock"}},
        Case{"waylandWithItsX11Display",
             {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
             {B::unsupportedWayland, ""}},
        Case{"waylandSessionType", {{"XDG_SESSION_TYPE", "wayland"}}, {B::unsupportedWayland, ""}},
        // Budgie 10.10, and Xfce's and LXQt's Wayland sessions, run on labwc under their own names.
        Case{"labwcUnderBudgie",
             {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}, {"LABWC_PID", "42"}},
             {B::labwc, ""}},
        Case{"labwcByName", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "wlroots:labwc"}}, {B::labwc, ""}},
        Case{"hyprland", {{"WAYLAND_DISPLAY", "wayland-1"}, {"HYPRLAND_INSTANCE_SIGNATURE", "v0.57_1"}},
             {B::hyprland, "v0.57_1"}},
        Case{"labwcPidInX11", {{"DISPLAY", ":0"}, {"LABWC_PID", "42"}}, {B::x11, ""}},
        // Wayfire sets WAYFIRE_SOCKET for the programs it starts; from outside, its name or its socket tells.
        Case{"wayfire",
             {{"WAYLAND_DISPLAY", "wayland-1"}, {"WAYFIRE_SOCKET", "/run/user/1/wayfire-wayland-1-.socket"}},
             {B::wayfire, "/run/user/1/wayfire-wayland-1-.socket"}},
        Case{"wayfireByNameWithItsPluginsStillOff",
             {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "Wayfire"}, {"XDG_RUNTIME_DIR", "/run/user/1"}},
             {B::wayfire, "/run/user/1/wayfire-wayland-1-.socket"}},
        Case{"wayfireSocketInX11", {{"DISPLAY", ":0"}, {"WAYFIRE_SOCKET", "/tmp/w.socket"}}, {B::x11, ""}},
        Case{"swayBeforeAnInheritedWayfireSocket",
             {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1/sway-ipc.1.2.sock"},
              {"WAYFIRE_SOCKET", "/run/user/1/wayfire-wayland-1-.socket"}},
             {B::sway, "/run/user/1/sway-ipc.1.2.sock"}}),
    [](const auto& info) { return std::string(info.param.name); });

// On a Wayland desktop Quoril cannot work with, the one line names that desktop and what to do there instead;
// the desktop is known by what it gives the programs it starts, or by a whole word of XDG_CURRENT_DESKTOP.
TEST(BackendChoiceLine, NamesTheWaylandDesktopItCannotWorkWithAndWhatToDoThere) {
    const std::string generic = "Quoril works with these Wayland compositors so far";
    const struct {
        Variables variables;
        std::string says;
    } cases[] = {
        {{{"XDG_CURRENT_DESKTOP", "COSMIC"}}, "qorl: COSMIC lets no other program move a window"},
        {{{"NIRI_SOCKET", "/run/user/1/niri.wayland-1.sock"}}, "qorl: niri places windows in scrolling columns"},
        {{{"XDG_CURRENT_DESKTOP", "river"}}, "qorl: river allows one program to manage windows"},
        {{{"XDG_CURRENT_DESKTOP", "riverside"}}, generic},
        {{{"XDG_CURRENT_DESKTOP", "Unknown"}}, generic},
        {{}, generic},
    };
    for (const auto& c : cases) {
        const std::string line = BackendChoice::whyNotHere(environmentOf(c.variables));
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

class RunningSwaySocket : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorl-runtime-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so the pattern is a
        // mutable string and is copied to folder only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string place(const std::string& name) {
        // The temporary stream closes at the end of this statement, so the file exists on return.
        // It is a plain empty file, so a match can rest only on its name and file data, not on a
        // connection.
        std::ofstream(folder / name) << "";
        return (folder / name).string();
    }

    std::filesystem::path folder;
};

TEST_F(RunningSwaySocket, IsTheNewestOfThisUsersSocketsWhoseSwayStillRuns) {
    const std::string uid = std::to_string(::getuid());
    const std::string running = std::to_string(::getpid());
    // A process id that no process has: past the kernel's largest.
    const std::string ended = "2147483646";
    // Four near misses, each wrong in one part: an ended process, another user's id, text after
    // ".sock", and a process id that is not a number.
    place("sway-ipc." + uid + "." + ended + ".sock");
    place("sway-ipc." + std::to_string(::getuid() + 1) + "." + running + ".sock");
    place("sway-ipc." + uid + "." + running + ".sock.lock");
    place("sway-ipc." + uid + ".12x.sock");
    EXPECT_EQ(BackendChoice::runningSwaySocket(folder, ::getuid()), std::nullopt);

    // Process 1 always runs; a socket older than another of a running sway loses.
    place("sway-ipc." + uid + ".1.sock");
    // Without the pause both files could get the same timestamp, and which one is newest would be
    // undecided.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string newer = place("sway-ipc." + uid + "." + running + ".sock");
    EXPECT_EQ(BackendChoice::runningSwaySocket(folder, ::getuid()), newer);

    // SWAYSOCK is left out here, so choose() has to find the same socket through XDG_RUNTIME_DIR.
    Variables variables{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", folder.string()}};
    EXPECT_EQ(BackendChoice::choose(environmentOf(variables)), (BackendChoice::Choice{B::sway, newer}));
}

TEST_F(RunningSwaySocket, AWayfireSocketForTheDisplayInTheRuntimeFolderIsWayfiresSession) {
    Variables variables{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", folder.string()}};
    place("wayfire-wayland-0-.socket");
    EXPECT_EQ(BackendChoice::choose(environmentOf(variables)).backend, B::unsupportedWayland);
    const std::string socket = place("wayfire-wayland-1-.socket");
    EXPECT_EQ(BackendChoice::choose(environmentOf(variables)), (BackendChoice::Choice{B::wayfire, socket}));
}

// A folder that cannot be listed gives nullopt, the same answer as a folder without a match, and
// no exception.
TEST_F(RunningSwaySocket, IsNothingInAFolderThatIsNotThere) {
    EXPECT_EQ(BackendChoice::runningSwaySocket(folder / "gone", ::getuid()), std::nullopt);
}

}  // namespace
}  // namespace qorl
