// qorl_layout_probe [RUNS]: how long the built program takes to lay out five windows after a layout's key, on a
// private Xvfb with openbox and a session bus: from the XTest key press to the moment all five windows are on
// their frames, as another client of the display sees them (woken by the frames' notices). Two layouts of the
// same five apps are pressed in turn (50 runs unless told), so that every run moves every window.
// Prints min, median and max in milliseconds. Built with the tests; not run by CTest.
#include "ProbeSupport.hpp"
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char* argv[]) {
    using namespace qorl::testing;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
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
    std::printf("X11 (Xvfb, openbox), the program: key press to five windows on their frames\n");
    if (samples.empty()) return std::printf("  no samples\n"), 1;
    std::printf("  %7.2f %7.2f %7.2f ms (min / median / max, %zu of %d runs)\n", qorl::bench::percentile(samples, 0),
                qorl::bench::percentile(samples, 0.5), qorl::bench::percentile(samples, 1), samples.size(), runs);
    return 0;
}
