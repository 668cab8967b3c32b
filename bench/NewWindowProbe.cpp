// qorl_new_window_probe [x11|sway] [WINDOWS]: how soon a new window is reported, and placed, on a private
// desktop of its own: Xvfb with openbox, or a headless sway with foot. Each window (50 unless told) is opened,
// reported through onWindowAppeared, and moved from inside the report with setFrame, as an app rule does.
//   x11:  from the map request to the manager listing the window (_NET_CLIENT_LIST, as the probe's own
//         connection sees it: what the manager takes, before the program can know), to the report, and to the
//         manager's notice that the window is on its frame.
//   sway: from sway's "new" event, as the backend's connection delivers it, to the report, and to the first
//         tree read (on a connection of the probe's own) that shows the window on its frame; sway sends the
//         event as it maps the window.
// Prints min, median and max in milliseconds. Built with the tests; not run by CTest.
#include "ProbeSupport.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "platform/sway/SwayWindowSystem.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11WindowSystem.hpp"
#include "tests/platform/XServer.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qorl::Frame;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void print(const char* label, const std::vector<double>& samples) {
    if (samples.empty()) {
        std::printf("%-40s no samples\n", label);
        return;
    }
    std::printf("%-40s %7.2f %7.2f %7.2f ms (min / median / max, %zu windows)\n", label,
                qorl::bench::percentile(samples, 0), qorl::bench::percentile(samples, 0.5),
                qorl::bench::percentile(samples, 1), samples.size());
}

// A frame inside a 1280 × 800 screen that differs for each window, so that every move is a real one.
Frame targetFor(int i) { return {40.0 + 7 * (i % 20), 60.0 + 5 * (i % 20), 500, 400}; }

int probeX11(int count) {
    for (const char* program : {"Xvfb", "openbox"}) {
        if (!qorl::testing::haveProgram(program)) {
            std::fprintf(stderr, "%s is not installed.\n", program);
            return 2;
        }
    }
    auto server = qorl::testing::XServer::startXvfb(1280, 800);
    if (!server) return std::fprintf(stderr, "Xvfb did not start.\n"), 2;
    auto manager = qorl::testing::WindowManager::start("openbox", server->display());
    if (!manager) return std::fprintf(stderr, "openbox did not start.\n"), 2;
    qorl::PollRunLoop loop;
    auto connection = qorl::x11::X11Connection::open(server->display().c_str());
    xcb_connection_t* program = xcb_connect(server->display().c_str(), nullptr);
    if (!connection || xcb_connection_has_error(program)) return std::fprintf(stderr, "No X connection.\n"), 2;
    const auto watch = connection->watch(loop);
    qorl::x11::X11WindowSystem windows(*connection, loop);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(program)).data->root;
    const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(program, root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_atom_t clientList = connection->atom("_NET_CLIENT_LIST");

    std::vector<double> listed, reported, placed;
    Clock::time_point mapped;
    bool appeared = false, landed = false, inList = false;
    const auto listWatch = loop.watchReadable(xcb_get_file_descriptor(program), [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(program)) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && p->atom == clientList && !inList) {
                listed.push_back(millisecondsSince(mapped));
                inList = true;
            }
            std::free(e);
        }
    });
    int index = 0;
    const auto rule = windows.onWindowAppeared([&](const qorl::WindowInfo& info) {
        reported.push_back(millisecondsSince(mapped));
        appeared = true;
        const Frame target = targetFor(index);
        windows.setFrame(info.window, target, [&, target](std::optional<Frame> taken) {
            if (taken == target) placed.push_back(millisecondsSince(mapped));
            landed = true;
        });
    });
    for (index = 0; index < count; ++index) {
        const xcb_window_t w = xcb_generate_id(program);
        const std::uint32_t white = 0xffffff;
        xcb_create_window(program, XCB_COPY_FROM_PARENT, w, root, 200, 200, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
        const char wmClass[] = "probe\0Probe";
        xcb_change_property(program, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                            wmClass);
        std::free(xcb_get_input_focus_reply(program, xcb_get_input_focus(program), nullptr));  // all sent and done
        while (xcb_generic_event_t* e = xcb_poll_for_event(program)) std::free(e);
        appeared = landed = false;
        inList = false;
        mapped = Clock::now();
        xcb_map_window(program, w);
        xcb_flush(program);
        loop.runUntil([&] { return appeared && landed; }, 5s);
        xcb_destroy_window(program, w);
        xcb_flush(program);
        loop.runUntil([] { return false; }, 20ms);
        inList = true;  // the list's change for the destroyed window is no new window's
    }
    xcb_disconnect(program);
    std::printf("X11 (Xvfb, openbox)\n");
    print("  map to the manager's list", listed);
    print("  map to report", reported);
    print("  map to final frame", placed);
    return 0;
}

// The window's outer frame in sway's tree now, or nothing.
std::optional<Frame> frameInTree(qorl::sway::I3IpcClient& client, std::uint64_t id) {
    const auto tree = client.request(qorl::sway::I3MessageType::getTree, "");
    const nlohmann::json* node = tree ? qorl::sway::findNode(*tree, id) : nullptr;
    return node ? qorl::sway::outerFrameOfNode(*node) : std::nullopt;
}

int probeSway(int count) {
    std::string whyNot;
    auto sway = qorl::testing::HeadlessSway::start("output HEADLESS-1 resolution 1280x800 position 0 0\n", whyNot);
    if (!sway) return std::fprintf(stderr, "%s\n", whyNot.c_str()), 2;
    qorl::PollRunLoop loop;
    auto own = qorl::sway::I3IpcClient::connect(sway->socketPath(), loop);
    auto watcher = qorl::sway::I3IpcClient::connect(sway->socketPath(), loop);
    if (!own || !watcher) return std::fprintf(stderr, "No IPC connection to sway.\n"), 2;
    std::optional<Clock::time_point> mapped;
    // Registered before the backend's own handler, so called before it for the same event.
    const auto events = own.value()->onEvent([&](const qorl::sway::I3Event& event) {
        if (event.body.value("change", "") == "new" && !mapped) mapped = Clock::now();
    });
    qorl::sway::SwayWindowSystem windows(*own.value(), loop, {});

    std::vector<double> reported, placed;
    std::optional<qorl::WindowRef> window;
    int index = 0;
    const auto rule = windows.onWindowAppeared([&](const qorl::WindowInfo& info) {
        if (!mapped) return;
        reported.push_back(millisecondsSince(*mapped));
        window = info.window;
        windows.setFrame(info.window, targetFor(index), {});
    });
    std::vector<std::string> command = qorl::testing::footWindowCommand();
    for (index = 0; index < count; ++index) {
        mapped.reset();
        window.reset();
        const auto client = sway->startClient(command, whyNot);
        if (!client) return std::fprintf(stderr, "%s\n", whyNot.c_str()), 2;
        if (!loop.runUntil([&] { return window.has_value(); }, 10s)) continue;
        const auto deadline = Clock::now() + 2s;
        while (Clock::now() < deadline) {
            if (frameInTree(*watcher.value(), window->id) == targetFor(index)) {
                placed.push_back(millisecondsSince(*mapped));
                break;
            }
            loop.runOnce(0ms);
        }
        sway->endClients();
        loop.runUntil([] { return false; }, 50ms);
    }
    std::printf("sway (headless, foot)\n");
    print("  new window event to report", reported);
    print("  new window event to final frame", placed);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string desktop = argc > 1 ? argv[1] : "x11";
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    if (desktop == "x11") return probeX11(count);
    if (desktop == "sway") return probeSway(count);
    std::fprintf(stderr, "usage: qorl_new_window_probe [x11|sway] [WINDOWS]\n");
    return 2;
}
