// qorl_layout_probe [x11|sway] [RUNS]: how long the built program takes to lay out five windows after a layout's
// key. Two layouts of the same five apps are pressed in turn (50 runs unless told), so that every run moves every
// window.
//   x11:  a private Xvfb with openbox and a session bus; from the XTest key press to the moment all five windows
//         are on their frames, as another client of the display sees them (woken by the frames' notices).
//   sway: a headless sway with five foot windows, keys typed by wtype; from sway's binding event (which the
//         program and the probe get at once) to the first tree read, asked again and again from the event on,
//         that shows all five windows on their frames. Beside it, the floor: sway's own bindings of the same
//         moves, whose commands sway has run before it sends the event, so that what remains is sway's and
//         foot's own time to redraw five windows; the difference is the program's share.
// Prints min, median and max in milliseconds. Built with the tests; not run by CTest.
#include "ProbeSupport.hpp"
#include "QorlDesktop.hpp"
#include "TestClient.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "platform/sway/SwayWindowSystem.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qorl::Frame;

constexpr const char* kConfig = R"({ "shortcuts": [], "layouts": [
  { "name": "one", "keys": "ctrl+alt+1", "places": [
    { "app": "app1", "action": { "type": "half", "side": "left" } },
    { "app": "app2", "action": { "type": "quarter", "corner": "topRight" } },
    { "app": "app3", "action": { "type": "quarter", "corner": "bottomRight" } },
    { "app": "app4", "action": { "type": "fourth", "position": "first" } },
    { "app": "app5", "action": { "type": "fourth", "position": "last" } } ] },
  { "name": "two", "keys": "ctrl+alt+2", "places": [
    { "app": "app1", "action": { "type": "half", "side": "right" } },
    { "app": "app2", "action": { "type": "quarter", "corner": "bottomLeft" } },
    { "app": "app3", "action": { "type": "quarter", "corner": "topLeft" } },
    { "app": "app4", "action": { "type": "fourth", "position": "second" } },
    { "app": "app5", "action": { "type": "fourth", "position": "third" } } ] } ] })";

// Where the two layouts put the five windows on the 1280 × 800 screen.
const std::array<std::array<Frame, 5>, 2> kPlaces{{
    {{{0, 0, 640, 800}, {640, 0, 640, 400}, {640, 400, 640, 400}, {0, 0, 320, 800}, {960, 0, 320, 800}}},
    {{{640, 0, 640, 800}, {0, 400, 640, 400}, {0, 0, 640, 400}, {320, 0, 320, 800}, {640, 0, 320, 800}}},
}};

void print(const char* title, const std::vector<double>& samples, int runs) {
    std::printf("%s\n", title);
    if (samples.empty()) {
        std::printf("  no samples\n");
        return;
    }
    std::printf("  %7.2f %7.2f %7.2f ms (min / median / max, %zu of %d runs)\n", qorl::bench::percentile(samples, 0),
                qorl::bench::percentile(samples, 0.5), qorl::bench::percentile(samples, 1), samples.size(), runs);
}

int probeX11(int runs) {
    using namespace qorl::testing;
    for (const char* program : {"Xvfb", "openbox", "dbus-daemon"}) {
        if (!haveProgram(program)) return std::fprintf(stderr, "%s is not installed.\n", program), 2;
    }
    auto desktop = Desktop::start(/*withTray=*/false, /*withSessionBus=*/true);
    if (!desktop) return std::fprintf(stderr, "The desktop did not start.\n"), 2;
    const std::filesystem::path config = desktop->home() / ".config/qorl/config.json";
    std::filesystem::create_directories(config.parent_path());
    writeConfig(config, kConfig);
    TestClient client(desktop->display(), true);
    Input input(desktop->display());
    if (!desktop->startQorl() ||
        !client.waitUntil([&] { return runQorlToTheEnd(desktop->environment(), 20s, {"reload"}).status == 0; }, 20s)) {
        return std::fprintf(stderr, "qorl did not start:\n%s", desktop->qorlErrors().c_str()), 2;
    }
    std::vector<xcb_window_t> windows;
    for (int i = 1; i <= 5; ++i) {
        WindowOptions options{Frame{100.0 + 30 * i, 100.0 + 20 * i, 400, 300}};
        options.instance = options.windowClass = "app" + std::to_string(i);
        windows.push_back(client.createWindow(options));
    }
    const auto laidOut = [&](int layout) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!near(client.outerFrame(windows[i]), kPlaces[layout][i])) return false;
        }
        return true;
    };
    const auto keys = [](int layout) { return std::vector<std::string>{"Control_L", "Alt_L", layout == 0 ? "1" : "2"}; };

    // The keys are grabbed shortly after the program starts: pressed until the first layout takes effect.
    bool ready = false;
    for (int attempt = 0; attempt < 40 && !ready; ++attempt) {
        input.press(keys(0));
        ready = client.waitUntil([&] { return laidOut(0); }, 500ms);
    }
    if (!ready) return std::fprintf(stderr, "The layout's key did nothing:\n%s", desktop->qorlErrors().c_str()), 2;

    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        const int layout = (run + 1) % 2;
        const Clock::time_point pressed = Clock::now();
        input.press(keys(layout));
        if (client.waitUntil([&] { return laidOut(layout); }, 5s)) {
            samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        }
        client.waitUntil([] { return false; }, 30ms);  // the last notices settle before the next press
    }
    print("X11 (Xvfb, openbox), the program: key press to five windows on their frames", samples, runs);
    return samples.empty() ? 1 : 0;
}

// The frame of each app's window in sway's tree now (the container's rect: sway draws no border here).
std::vector<std::optional<Frame>> swayFrames(qorl::sway::I3IpcClient& client) {
    std::vector<std::optional<Frame>> frames(5);
    const auto tree = client.request(qorl::sway::I3MessageType::getTree, "");
    if (!tree) return frames;
    for (const nlohmann::json* node : qorl::sway::windowNodesInFocusOrder(*tree)) {
        const std::string app = node->value("app_id", "");
        if (app.size() == 4 && app.starts_with("app") && app[3] >= '1' && app[3] <= '5') {
            frames[app[3] - '1'] = qorl::sway::outerFrameOfNode(*node);
        }
    }
    return frames;
}

// sway's own binding of a layout's moves: each app's window floated, resized and moved, in one command list.
std::string floorBinding(const std::string& key, int layout) {
    std::string line = "bindsym --no-repeat Mod4+Mod1+" + key + " ";
    for (int i = 0; i < 5; ++i) {
        const Frame& f = kPlaces[layout][i];
        line += std::string(i == 0 ? "" : "; ") + "[app_id=\"^app" + std::to_string(i + 1) +
                "$\"] floating enable, resize set width " + std::to_string(int(f.width)) + " px height " +
                std::to_string(int(f.height)) + " px, move absolute position " + std::to_string(int(f.x)) + " px " +
                std::to_string(int(f.y)) + " px";
    }
    return line + "\n";
}

int probeSway(int runs) {
    using namespace qorl::testing;
    std::string whyNot;
    auto sway = HeadlessSway::start("output HEADLESS-1 resolution 1280x800 position 0 0\n"
                                    "default_border none\ndefault_floating_border none\n" +
                                        floorBinding("1", 0) + floorBinding("2", 1),
                                    whyNot);
    if (!sway) return std::fprintf(stderr, "%s\n", whyNot.c_str()), 2;
    qorl::PollRunLoop loop;
    auto connected = qorl::sway::I3IpcClient::connect(sway->socketPath(), loop);
    if (!connected) return std::fprintf(stderr, "No IPC connection to sway.\n"), 2;
    const auto ipc = std::move(connected).value();
    std::optional<Clock::time_point> bound;
    const auto events = ipc->onEvent([&](const qorl::sway::I3Event& event) {
        if (event.type == qorl::sway::I3EventType::binding && !bound) bound = Clock::now();
    });
    if (!ipc->subscribe({"binding"})) return std::fprintf(stderr, "sway sends no binding events.\n"), 2;

    const std::filesystem::path bus = sway->runtimeFolder() / "bus";
    if (!sway->startClient({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus.string()}, whyNot) ||
        !sway->startClient({"wtype", "-s", "600000"}, whyNot)) {
        return std::fprintf(stderr, "%s\n", whyNot.c_str()), 2;
    }
    sway->writeConfig(kConfig);
    loop.runUntil([&] { return std::filesystem::exists(bus); }, 10s);
    if (!sway->startClient({qorlProgram()}, whyNot, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus.string()})) {
        return std::fprintf(stderr, "%s\n", whyNot.c_str()), 2;
    }
    const std::filesystem::path note =
        sway->runtimeFolder() / ("qorl-bindings-" + std::filesystem::path(sway->socketPath()).filename().string());
    const bool keysBound = loop.runUntil([&] {
        std::ifstream in(note);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("Mod1+Ctrl+2") != std::string::npos;
    }, 10s);
    if (!keysBound) return std::fprintf(stderr, "No key bindings:\n%s", sway->clientOutput("qorl").c_str()), 2;
    for (int i = 1; i <= 5; ++i) {
        std::vector<std::string> command = footWindowCommand();
        command.insert(command.begin() + 1, "--app-id=app" + std::to_string(i));
        if (!sway->startClient(command, whyNot)) return std::fprintf(stderr, "%s\n", whyNot.c_str()), 2;
    }
    const auto allOpen = [&] {
        const auto frames = swayFrames(*ipc);
        return std::all_of(frames.begin(), frames.end(), [](const auto& f) { return f.has_value(); });
    };
    if (!loop.runUntil(allOpen, 10s)) return std::fprintf(stderr, "foot opened no five windows.\n"), 2;

    // Runs of one way of pressing: the program's keys (ctrl+alt) or sway's own (logo+alt).
    const auto measure = [&](const char* modifier) {
        std::vector<double> samples;
        for (int run = 0; run < runs; ++run) {
            const int layout = run % 2;
            bound.reset();
            const std::string key = layout == 0 ? "1" : "2";
            if (!sway->startClient({"wtype", "-M", modifier, "-M", "alt", "-k", key, "-m", "alt", "-m", modifier},
                                   whyNot)) {
                break;
            }
            if (!loop.runUntil([&] { return bound.has_value(); }, 5s)) continue;
            const auto deadline = Clock::now() + 2s;
            while (Clock::now() < deadline) {
                const auto frames = swayFrames(*ipc);
                bool there = true;
                for (std::size_t i = 0; i < frames.size(); ++i) there = there && frames[i] == kPlaces[layout][i];
                if (there) {
                    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *bound).count());
                    break;
                }
                loop.runOnce(0ms);
            }
            loop.runUntil([] { return false; }, 400ms);  // the windows settle before the next press
        }
        return samples;
    };
    const std::vector<double> program = measure("ctrl");
    const std::vector<double> floor = measure("logo");
    print("sway (headless, foot), the program: binding event to five windows on their frames", program, runs);
    print("sway (headless, foot), the floor: its own bindings of the same moves", floor, runs);
    return program.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string desktop = argc > 1 ? argv[1] : "x11";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    if (desktop == "x11") return probeX11(runs);
    if (desktop == "sway") return probeSway(runs);
    std::fprintf(stderr, "usage: qorl_layout_probe [x11|sway] [RUNS]\n");
    return 2;
}
