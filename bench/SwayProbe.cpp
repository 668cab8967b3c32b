// qorl_sway_probe: times key press to window moved on a sway session, for bench/sway-bench.sh.
//
//   qorl_sway_probe --frames FRAME_A FRAME_B [--start BINDINGS_FILE PROGRAM] [--injection LABEL KEYS]
//                   [--floor LABEL KEYS_A KEYS_B COMMANDS_A COMMANDS_B] [--method LABEL KEYS_A KEYS_B]...
//                   [--cpu LABEL PID]... [--presses N] [--pause-ms P]
//
// KEYS are wtype's modifier names and a key joined with '+' (logo+ctrl+h); each press is one wtype
// process, as wtype types nothing usable from standard input. FRAME is x,y,width,height of the focused
// window's container rect (the outer frame when sway draws no title bar and no border). The probe talks
// to the sway of SWAYSOCK and subscribes to its binding events. For every press it records when it
// started wtype, when the binding's event came, and when GET_TREE, asked again and again from the event
// on, first showed the focused window on the frame that press asks for (KEYS_A for FRAME_A, KEYS_B for
// FRAME_B, in turn).
//
// --floor is sway's own binding to the same frames: sway has run its commands before it sends the event,
// so its event already follows the move. Its COMMANDS are also sent over IPC, each round trip less that
// of a `nop`, to time the commands alone. --method is a program's binding, which hears of the press by
// the event. --injection times the press alone: wtype's start to the event of a binding that does
// nothing. Since wtype's start varies by tens of milliseconds from press to press, the report also
// compares from the key in sway: the floor's commands plus its event to on frame, against a method's
// event to on frame.
//
// --start starts PROGRAM and times it to the moment BINDINGS_FILE appears (its key bindings made).
// --cpu reads a process's CPU time (all its threads, from schedstat) around each method; the started
// program is always read. --pause-ms waits between presses, so that a move's after-effects (the
// program reading the tree again while a window settles) end before the next press.
#include "bench/ProbeSupport.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qorl::PollRunLoop;
using qorl::bench::percentile;
using qorl::bench::startProgram;
using qorl::sway::I3Event;
namespace I3EventType = qorl::sway::I3EventType;
using qorl::sway::I3IpcClient;
namespace I3MessageType = qorl::sway::I3MessageType;

struct Rect {
    long x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

std::optional<Rect> parseRect(const std::string& text) {
    Rect r;
    char c1 = 0, c2 = 0, c3 = 0;
    std::istringstream in(text);
    if (!(in >> r.x >> c1 >> r.y >> c2 >> r.width >> c3 >> r.height) || c1 != ',' || c2 != ',' || c3 != ',') {
        return std::nullopt;
    }
    return r;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// wtype's arguments for "logo+ctrl+h": the modifiers held down around the key, released in reverse.
std::vector<std::string> wtypeArguments(const std::string& keys) {
    std::vector<std::string> parts;
    std::stringstream in(keys);
    for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
    std::vector<std::string> argv{"wtype"};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) argv.insert(argv.end(), {"-M", parts[i]});
    if (!parts.empty()) argv.insert(argv.end(), {"-k", parts.back()});
    for (std::size_t i = parts.size(); i-- > 1;) argv.insert(argv.end(), {"-m", parts[i - 1]});
    return argv;
}

// Time on a CPU of all the process's threads, in milliseconds.
double cpuMilliseconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double nanoseconds = 0;
        if (in >> nanoseconds) total += nanoseconds / 1e6;
    }
    return total;
}

void printRow(const std::string& label, const std::vector<double>& values) {
    if (values.empty()) {
        std::printf("  %-40s %8s\n", label.c_str(), "none");
        return;
    }
    std::printf("  %-40s %8.2f %8.2f %8.2f\n", label.c_str(), percentile(values, 0), percentile(values, 0.5),
                percentile(values, 1));
}

struct Probe {
    PollRunLoop loop;
    std::unique_ptr<I3IpcClient> ipc;
    std::unique_ptr<qorl::Subscription> events;
    std::optional<Clock::time_point> bindingSeen;
    std::uint64_t windowId = 0;
    std::vector<double> roundTrips;  // every GET_TREE of the detection, in ms

    std::optional<nlohmann::json> tree() {
        const auto begin = Clock::now();
        auto reply = ipc->request(I3MessageType::getTree, "");
        roundTrips.push_back(ms(Clock::now() - begin));
        if (!reply) return std::nullopt;
        return std::move(reply).value();
    }

    static const nlohmann::json* find(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& match) {
        if (!node.is_object()) return nullptr;
        if (match(node)) return &node;
        for (const char* key : {"nodes", "floating_nodes"}) {
            const auto children = node.find(key);
            if (children == node.end() || !children->is_array()) continue;
            for (const nlohmann::json& child : *children) {
                if (const nlohmann::json* found = find(child, match)) return found;
            }
        }
        return nullptr;
    }

    std::optional<Rect> windowRect() {
        const auto t = tree();
        if (!t) return std::nullopt;
        const nlohmann::json* node = find(*t, [&](const nlohmann::json& n) { return n.value("id", 0UL) == windowId; });
        if (!node || !node->contains("rect")) return std::nullopt;
        const nlohmann::json& r = (*node)["rect"];
        return Rect{r.value("x", 0L), r.value("y", 0L), r.value("width", 0L), r.value("height", 0L)};
    }

    bool waitForFocusedWindow(std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (const auto t = tree()) {
                const nlohmann::json* node = find(*t, [](const nlohmann::json& n) {
                    return n.value("focused", false) && n.contains("pid");
                });
                if (node) {
                    windowId = node->value("id", 0UL);
                    roundTrips.clear();
                    return true;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Called before a press: events that came during the last reads of the tree were held back by the
    // client, and their arrival was not timed; they are let go here, not taken for the next press's.
    void forgetEarlierBindings() {
        ipc->dispatchEvents();
        bindingSeen.reset();
    }

    // Waits for the binding event of the press; its arrival time, or nothing. Nothing is read from
    // sway meanwhile, so the event is timed as it comes.
    std::optional<Clock::time_point> waitForBinding(std::chrono::milliseconds timeout) {
        loop.runUntil([&] { return bindingSeen.has_value(); }, timeout);
        return bindingSeen;
    }

    // Reads the tree again and again until the window is on `frame`; the moment it was seen there.
    std::optional<Clock::time_point> waitForFrame(const Rect& frame, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (windowRect() == frame) return Clock::now();
        }
        return std::nullopt;
    }
};

struct Press {
    double toBinding = 0;  // wtype started to the binding's event
    double toFrame = 0;    // the binding's event to the window seen on its frame
    double total = 0;
    std::size_t reads = 0;  // GET_TREE requests after the event
};

struct CpuWatch {
    std::string label;
    pid_t pid;
};

}  // namespace

int main(int argc, char* argv[]) {
    struct Method {
        std::string label, keysA, keysB;
    };
    std::vector<Method> methods;
    std::optional<Method> injection;
    struct Floor {
        std::string label, keysA, keysB, commandsA, commandsB;
    };
    std::optional<Floor> floor;
    std::vector<CpuWatch> watched;
    std::optional<std::pair<std::string, std::string>> start;
    std::optional<Rect> frameA, frameB;
    int presses = 60;
    int pauseMs = 400;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--method" && i + 3 < argc) {
            methods.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if (arg == "--floor" && i + 5 < argc) {
            floor = Floor{argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4], argv[i + 5]};
            i += 5;
        } else if (arg == "--injection" && i + 2 < argc) {
            injection = Method{argv[i + 1], argv[i + 2], argv[i + 2]};
            i += 2;
        } else if (arg == "--frames" && i + 2 < argc) {
            frameA = parseRect(argv[i + 1]);
            frameB = parseRect(argv[i + 2]);
            i += 2;
        } else if (arg == "--start" && i + 2 < argc) {
            start = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (arg == "--cpu" && i + 2 < argc) {
            watched.push_back({argv[i + 1], static_cast<pid_t>(std::atoi(argv[i + 2]))});
            i += 2;
        } else if (arg == "--presses" && i + 1 < argc) {
            presses = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--pause-ms" && i + 1 < argc) {
            pauseMs = std::max(0, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: %s --frames X,Y,W,H X,Y,W,H [--start BINDINGS_FILE PROGRAM] [--injection LABEL KEYS] "
                         "[--floor LABEL KEYS_A KEYS_B COMMANDS_A COMMANDS_B] [--method LABEL KEYS_A KEYS_B]... "
                         "[--cpu LABEL PID]... [--presses N] [--pause-ms P]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!frameA || !frameB) {
        std::fprintf(stderr, "qorl_sway_probe: --frames needs two frames as x,y,width,height\n");
        return 2;
    }

    Probe probe;
    const auto socket = I3IpcClient::socketPathFromEnvironment();
    if (!socket) {
        std::fprintf(stderr, "qorl_sway_probe: SWAYSOCK is not set\n");
        return 1;
    }
    auto connected = I3IpcClient::connect(*socket, probe.loop);
    if (!connected) {
        std::fprintf(stderr, "qorl_sway_probe: %s\n", connected.error().c_str());
        return 1;
    }
    probe.ipc = std::move(connected).value();
    if (auto subscribed = probe.ipc->subscribe({"binding"}); !subscribed) {
        std::fprintf(stderr, "qorl_sway_probe: %s\n", subscribed.error().c_str());
        return 1;
    }
    probe.events = probe.ipc->onEvent([&](const I3Event& event) {
        if (event.type == I3EventType::binding) probe.bindingSeen = Clock::now();
    });
    if (!probe.waitForFocusedWindow(10s)) {
        std::fprintf(stderr, "qorl_sway_probe: sway has no focused window\n");
        return 1;
    }
    const auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs)); };

    pid_t program = -1;
    if (start) {
        std::filesystem::remove(start->first);
        const auto launched = Clock::now();
        program = startProgram({start->second});
        bool bound = false;
        while (program > 0 && !bound && Clock::now() < launched + 20s) {
            bound = std::filesystem::exists(start->first);
            if (!bound) std::this_thread::sleep_for(1ms);
        }
        if (!bound) {
            std::printf("qorl start to its key bindings made: never\n");
            return 1;
        }
        std::printf("qorl start to its key bindings made: %.1f ms (its bindings file seen, looked for every 1 ms)\n",
                    ms(Clock::now() - launched));
        watched.push_back({"qorl", program});
    }

    std::vector<double> injectionTimes;
    if (injection) {
        const auto argvKeys = wtypeArguments(injection->keysA);
        for (int n = 0; n < presses; ++n) {
            probe.forgetEarlierBindings();
            const auto begin = Clock::now();
            const pid_t pid = startProgram(argvKeys);
            const auto seen = probe.waitForBinding(5s);
            if (pid > 0) waitpid(pid, nullptr, 0);
            if (seen) injectionTimes.push_back(ms(*seen - begin));
            pause();
        }
    }

    // The floor's commands alone: sent over IPC, less the round trip of a command that does nothing.
    std::vector<double> floorCommandTimes, nopTimes;
    if (floor) {
        for (int n = 0; n < presses; ++n) {
            const bool a = n % 2 == 0;
            const auto begin = Clock::now();
            const bool ran = probe.ipc->runCommand(a ? floor->commandsA : floor->commandsB).hasValue();
            const auto end = Clock::now();
            const bool nop = probe.ipc->runCommand("nop").hasValue();
            nopTimes.push_back(ms(Clock::now() - end));
            if (ran && nop && probe.waitForFrame(a ? *frameA : *frameB, 1s)) floorCommandTimes.push_back(ms(end - begin));
            pause();
        }
    }

    std::vector<Method> timed;
    if (floor) timed.push_back({floor->label, floor->keysA, floor->keysB});
    timed.insert(timed.end(), methods.begin(), methods.end());
    struct Result {
        std::string label;
        std::vector<double> total, toBinding, toFrame, reads;
        std::vector<double> cpuPerPress;  // one per watched process
    };
    std::vector<Result> results;
    for (const Method& method : timed) {
        const auto keysA = wtypeArguments(method.keysA);
        const auto keysB = wtypeArguments(method.keysB);
        // From FRAME_B every press moves the window.
        if (const pid_t pid = startProgram(keysB); pid > 0) waitpid(pid, nullptr, 0);
        probe.waitForFrame(*frameB, 5s);
        pause();
        std::vector<double> cpuBefore;
        for (const CpuWatch& w : watched) cpuBefore.push_back(cpuMilliseconds(w.pid));
        Result result{method.label, {}, {}, {}, {}, {}};
        for (int n = 0; n < presses; ++n) {
            const bool a = n % 2 == 0;
            probe.forgetEarlierBindings();
            const auto begin = Clock::now();
            const pid_t pid = startProgram(a ? keysA : keysB);
            const auto seen = probe.waitForBinding(5s);
            const std::size_t readsBefore = probe.roundTrips.size();
            if (seen) {
                if (const auto placed = probe.waitForFrame(a ? *frameA : *frameB, 5s)) {
                    result.total.push_back(ms(*placed - begin));
                    result.toBinding.push_back(ms(*seen - begin));
                    result.toFrame.push_back(ms(*placed - *seen));
                    result.reads.push_back(static_cast<double>(probe.roundTrips.size() - readsBefore));
                }
            }
            if (pid > 0) waitpid(pid, nullptr, 0);
            pause();
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            result.cpuPerPress.push_back((cpuMilliseconds(watched[i].pid) - cpuBefore[i]) / presses);
        }
        results.push_back(std::move(result));
    }

    std::printf("\n%d presses each, %d ms apart; times in ms                        min   median      max\n",
                presses, pauseMs);
    if (injection) {
        std::printf("%s\n", injection->label.c_str());
        printRow("wtype started to the binding's event", injectionTimes);
    }
    for (std::size_t r = 0; r < results.size(); ++r) {
        const Result& result = results[r];
        std::printf("%s: %zu/%d presses moved the window\n", result.label.c_str(), result.total.size(), presses);
        printRow("key press (wtype started) to on frame", result.total);
        printRow("  key press to the binding's event", result.toBinding);
        printRow("  the binding's event to on frame", result.toFrame);
        printRow("  GET_TREE reads after the event (count)", result.reads);
        if (floor && r == 0) {
            printRow("its commands sent over IPC, round trip", floorCommandTimes);
            printRow("a nop sent over IPC, round trip", nopTimes);
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            std::printf("  CPU time of %s per press: %.2f ms\n", watched[i].label.c_str(), result.cpuPerPress[i]);
        }
    }
    std::printf("\n");
    printRow("GET_TREE round trip (detection's step)", probe.roundTrips);

    if (floor && !results.empty() && !results[0].total.empty()) {
        const Result& base = results[0];
        const double commands = percentile(floorCommandTimes, 0.5) - percentile(nopTimes, 0.5);
        const double floorFromKey = commands + percentile(base.toFrame, 0.5);
        std::printf("\nmedians against the floor\n");
        for (std::size_t r = 1; r < results.size(); ++r) {
            const Result& result = results[r];
            if (result.total.empty()) continue;
            const double total = percentile(result.total, 0.5);
            const double fromKey = percentile(result.toFrame, 0.5);
            std::printf("  %s, key press (wtype started) to on frame: %.2f / %.2f ms = %.2f\n", result.label.c_str(),
                        total, percentile(base.total, 0.5), total / percentile(base.total, 0.5));
            std::printf("  %s, from the key in sway to on frame: %.2f / %.2f ms = %.2f\n", result.label.c_str(),
                        fromKey, floorFromKey, fromKey / floorFromKey);
        }
    }

    if (program > 0) {
        kill(program, SIGTERM);
        waitpid(program, nullptr, 0);
    }
    return 0;
}
