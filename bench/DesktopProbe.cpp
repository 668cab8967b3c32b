// qorl_desktop_probe: times key press to window moved on a live X display, for bench/desktop-bench.sh.
//
//   qorl_desktop_probe [--start PIDFILE KEYS PROGRAM] [--method LABEL KEYS_A KEYS_B]...
//                      [--command LABEL COMMAND_A COMMAND_B]... [--hold LABEL KEYS_A KEYS_B]... [--presses N]
//
// KEYS are keysym names joined with '+' (Control_L+Super_L+h). The probe makes its own window, focuses
// it, then for each method presses KEYS_A and KEYS_B in turn and measures, for every press, the time
// from sending the key to the window's ConfigureNotify that puts it on the other half of the screen.
// --start starts PROGRAM once the probe window is ready (writing its process id to PIDFILE and leaving
// it running), presses KEYS until the window moves, and prints how long that took: the start-up time
// to the first working shortcut. --command starts COMMAND_A and COMMAND_B (words split at blanks) in turn
// instead of pressing keys, from process start to the window moved. --hold puts the window on the left half with KEYS_A, holds KEYS_A down
// for two seconds as auto-repeat would (the window is already there), then measures KEYS_B.
#include "bench/ProbeSupport.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qorl::bench::percentile;
using qorl::bench::startProgram;
using Clock = std::chrono::steady_clock;

struct Probe {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_key_symbols_t* symbols = nullptr;
    int screenWidth = 0;

    xcb_atom_t atom(const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    }

    std::vector<xcb_keycode_t> codes(const std::string& keys) {
        std::vector<xcb_keycode_t> result;
        std::stringstream in(keys);
        std::string name;
        while (std::getline(in, name, '+')) {
            xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, XStringToKeysym(name.c_str()));
            result.push_back(found ? found[0] : 0);
            std::free(found);
        }
        return result;
    }

    void press(const std::vector<xcb_keycode_t>& keys) {
        for (auto k : keys) xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(c);
    }

    int rootX() {
        auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        const int x = t ? t->dst_x : 0;
        std::free(t);
        return x;
    }

    // Waits for a ConfigureNotify after which the window's left edge is on the wanted half.
    bool waitForSide(bool left, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                const bool configure = (e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY;
                std::free(e);
                if (configure && (rootX() < screenWidth / 4) == left) return true;
            }
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (rest.count() <= 0) return false;
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&p, 1, static_cast<int>(rest.count()));
        }
    }

    bool onLeft() { return rootX() < screenWidth / 4; }

    // Holds the keys down for `duration` as auto-repeat would: the modifiers stay down while the last key
    // is pressed again `rate` times a second.
    void hold(const std::vector<xcb_keycode_t>& keys, std::chrono::milliseconds duration, int rate) {
        if (keys.empty()) return;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            xcb_test_fake_input(c, XCB_KEY_PRESS, keys.back(), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(c, XCB_KEY_RELEASE, keys.back(), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_flush(c);
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
            usleep(static_cast<useconds_t>(1000000 / rate));
        }
        for (std::size_t i = keys.size() - 1; i-- > 0;) {
            xcb_test_fake_input(c, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(c);
    }
};

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::stringstream in(line);
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// Moves the window to the left and right halves in turn with `trigger` (which returns the process it
// started, if any, reaped once the move is seen) and prints the times from trigger to window moved.
void measureMoves(Probe& probe, const std::string& label, int presses, const std::function<pid_t(bool left)>& trigger) {
    auto reap = [](pid_t pid) {
        if (pid > 0) waitpid(pid, nullptr, 0);
    };
    // The right half first: from there every trigger moves the window.
    reap(trigger(false));
    probe.waitForSide(false, std::chrono::seconds(5));
    std::vector<double> samples;
    for (int n = 0; n < presses; ++n) {
        const bool left = n % 2 == 0;
        const auto begin = Clock::now();
        const pid_t pid = trigger(left);
        const bool moved = probe.waitForSide(left, std::chrono::seconds(5));
        const auto end = Clock::now();
        reap(pid);
        if (!moved) continue;
        samples.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        // Let stray events of this move (a second ConfigureNotify) pass before the next one.
        probe.waitForSide(!left, std::chrono::milliseconds(20));
    }
    if (samples.empty()) {
        std::printf("%-34s %8s\n", label.c_str(), "no move");
        return;
    }
    std::printf("%-34s %6.2fms %6.2fms %6.2fms %5zu/%d\n", label.c_str(), percentile(samples, 0.5),
                percentile(samples, 0.95), percentile(samples, 1.0), samples.size(), presses);
}

}  // namespace

int main(int argc, char* argv[]) {
    struct Method {
        std::string label, keysA, keysB;
    };
    std::vector<Method> methods;
    struct Start {
        std::string pidFile, keys, program;
    };
    std::optional<Start> start;
    std::vector<Method> holds;
    std::vector<Method> commands;
    int presses = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--method" && i + 3 < argc) {
            methods.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if (arg == "--command" && i + 3 < argc) {
            commands.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if (arg == "--hold" && i + 3 < argc) {
            holds.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if (arg == "--start" && i + 3 < argc) {
            start = Start{argv[i + 1], argv[i + 2], argv[i + 3]};
            i += 3;
        } else if (arg == "--presses" && i + 1 < argc) {
            presses = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--start PIDFILE KEYS PROGRAM] [--method LABEL KEYS_A KEYS_B]... [--command LABEL COMMAND_A COMMAND_B]... [--hold LABEL KEYS_A KEYS_B]... [--presses N]\n", argv[0]);
            return 2;
        }
    }

    Probe probe;
    probe.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(probe.c)) {
        std::fprintf(stderr, "qorl_desktop_probe: cannot connect to the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(probe.c)).data;
    probe.root = screen->root;
    probe.screenWidth = screen->width_in_pixels;
    probe.symbols = xcb_key_symbols_alloc(probe.c);

    // A window in the middle, focused, whose moves the probe hears about.
    probe.window = xcb_generate_id(probe.c);
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(probe.c, XCB_COPY_FROM_PARENT, probe.window, probe.root, 400, 200, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "qorl desktop probe";
    xcb_change_property(probe.c, XCB_PROP_MODE_REPLACE, probe.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(probe.c, probe.window);
    xcb_flush(probe.c);
    bool focused = false;
    const auto focusDeadline = Clock::now() + std::chrono::seconds(20);
    const xcb_atom_t activeWindow = probe.atom("_NET_ACTIVE_WINDOW");
    while (!focused && Clock::now() < focusDeadline) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = probe.window;
        message.type = activeWindow;
        message.data.data32[0] = 2;
        xcb_send_event(probe.c, 0, probe.root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(probe.c);
        pollfd p{xcb_get_file_descriptor(probe.c), POLLIN, 0};
        poll(&p, 1, 200);
        while (xcb_generic_event_t* e = xcb_poll_for_event(probe.c)) {
            focused |= (e->response_type & 0x7f) == XCB_FOCUS_IN;
            std::free(e);
        }
    }
    if (!focused) {
        std::fprintf(stderr, "qorl_desktop_probe: the window manager never focused the probe window\n");
        return 1;
    }

    if (start) {
        // Presses until the shortcut works; each round gives the program 5 ms to answer.
        const auto keys = probe.codes(start->keys);
        const bool wantLeft = !probe.onLeft();
        const auto launched = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl(start->program.c_str(), start->program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (FILE* out = std::fopen(start->pidFile.c_str(), "w")) {
            std::fprintf(out, "%d\n", static_cast<int>(pid));
            std::fclose(out);
        }
        bool moved = false;
        while (!moved && Clock::now() < launched + std::chrono::seconds(60)) {
            probe.press(keys);
            moved = probe.waitForSide(wantLeft, std::chrono::milliseconds(5));
        }
        if (!moved) {
            std::printf("start-up to first working shortcut: never (the shortcut did not work)\n");
            return 1;
        }
        std::printf("start-up to first working shortcut: %.1f ms (a press every 5 ms)\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - launched).count());
    }

    std::printf("%-34s %8s %8s %8s %8s\n", "key press to window moved", "median", "p95", "max", "moves");
    for (const Method& method : methods) {
        const auto keysA = probe.codes(method.keysA);
        const auto keysB = probe.codes(method.keysB);
        measureMoves(probe, method.label, presses, [&](bool left) {
            probe.press(left ? keysA : keysB);
            return pid_t{-1};
        });
    }

    // Commands started as a key binding of another program would start them: process start to window moved.
    for (const Method& command : commands) {
        const std::vector<std::string> wordsA = words(command.keysA);
        const std::vector<std::string> wordsB = words(command.keysB);
        measureMoves(probe, command.label, presses, [&](bool left) { return startProgram(left ? wordsA : wordsB); });
    }

    // A shortcut held down where it changes nothing, then another one: how long the second one waits.
    for (const Method& hold : holds) {
        const auto keysA = probe.codes(hold.keysA);
        const auto keysB = probe.codes(hold.keysB);
        probe.press(keysA);
        probe.waitForSide(true, std::chrono::seconds(5));
        probe.hold(keysA, std::chrono::seconds(2), 30);
        const auto start = Clock::now();
        probe.press(keysB);
        const bool moved = probe.waitForSide(false, std::chrono::seconds(30));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (moved) {
            std::printf("%s: the next shortcut after a two-second hold moved the window in %.2f ms\n",
                        hold.label.c_str(), ms);
        } else {
            std::printf("%s: the next shortcut after a two-second hold did not move the window\n", hold.label.c_str());
        }
    }
    xcb_key_symbols_free(probe.symbols);
    xcb_disconnect(probe.c);
    return 0;
}
