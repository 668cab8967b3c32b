// bench_wayfire: a key press to the window moved on a private headless Wayfire 0.10, through Quoril's path
// (Wayfire's binding reports the press to the program, which reads the view and screens and moves it with
// configure-view) beside Wayfire's own binding of the same move (the command plugin calling configure-view
// itself), 50 presses of each in one run, the median and the 90th percentile in the counters.
//
// Each press is one wtype process pressing Super+Ctrl (Quoril) or Super+Alt (Wayfire's own) and 1 or 2 in turn, each moving a foot window to the left or right half of the 1280x800 output; a press is timed from
// wtype's start to the view-geometry-changed event, seen by a watching connection, that shows the window on
// its half. wtype's start is in both, and timed alone as the floor (BM_KeyAlone). It needs wayfire, foot and wtype (Debian sid) and skips without them:
//   QORL_ROOTS_DIR=/var/cache/qorl/dev-roots scripts/desktop-root.sh sid run build-root-sid/bench/bench_wayfire
#include "actions/ActionDispatcher.hpp"
#include "bench/ProbeSupport.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/wayfire/WayfireIpcClient.hpp"
#include "platform/wayfire/WayfireKeyTap.hpp"
#include "platform/wayfire/WayfireWindowSystem.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/wayfire/HeadlessWayfire.hpp"

#include <benchmark/benchmark.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace qorl;

constexpr int kPresses = 50;
const nlohmann::json kHalves[] = {{{"x", 0}, {"y", 0}, {"width", 640}, {"height", 800}},
                                  {{"x", 640}, {"y", 0}, {"width", 640}, {"height", 800}}};
// Keys low in wtype's numbering, so that few keys go before them (see HeadlessWayfire::press).
const char* const kKeys[] = {"1", "2"};
const std::uint32_t kKeyCodes[] = {KEY_1, KEY_2};

// The desktop both methods run on: Wayfire, a foot window, a connection that watches the window's frame.
struct Desktop {
    std::unique_ptr<testing::HeadlessWayfire> wayfire;
    PollRunLoop loop;
    std::unique_ptr<wayfire::WayfireIpcClient> watcher;
    std::unique_ptr<Subscription> watch;
    std::uint64_t view = 0;
    std::optional<nlohmann::json> lastGeometry;

    std::string start() {
        std::string whyNot;
        wayfire = testing::HeadlessWayfire::start("ipc ipc-rules command", "[output:HEADLESS-1]\nmode = 1280x800\n", 1,
                                                  whyNot);
        if (!wayfire) return whyNot;
        auto connected = wayfire::WayfireIpcClient::connect(wayfire->socketPath().string(), loop);
        if (!connected) return connected.error();
        watcher = std::move(connected).value();
        if (!wayfire->startClient(testing::footWindow(), whyNot)) return whyNot;
        if (!testing::runLoopUntil(loop, [&] { return focusedView().has_value(); }, 10s)) return "foot opened no window";
        view = *focusedView();
        watcher->call("window-rules/events/watch", {{"events", {"view-geometry-changed"}}});
        watch = watcher->onEvent([this](const nlohmann::json& event) {
            if (event.value("event", "") == "view-geometry-changed" && event["view"].value("id", 0u) == view) {
                lastGeometry = event["view"]["geometry"];
            }
        });
        return {};
    }

    std::optional<std::uint64_t> focusedView() {
        const auto focused = watcher->call("window-rules/get-focused-view");
        if (!focused || !focused->contains("info") || (*focused)["info"].is_null()) return std::nullopt;
        return (*focused)["info"]["id"].get<std::uint64_t>();
    }

    // One press's time in milliseconds from wtype's start to the window on `half`; nothing when it never got there.
    std::optional<double> press(const std::vector<std::string>& modifiers, int half) {
        lastGeometry.reset();
        const auto start = Clock::now();
        std::string whyNot;
        if (!wayfire->press(modifiers, kKeys[half], kKeyCodes[half], whyNot)) return std::nullopt;
        if (!testing::runLoopUntil(loop, [&] { return lastGeometry == kHalves[half]; }, 5s)) return std::nullopt;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
};

// Starts the desktop, or ends the benchmark saying why not; whether it started.
bool started(benchmark::State& state, Desktop& desktop) {
    const std::string whyNot = desktop.start();
    if (!whyNot.empty()) state.SkipWithError(whyNot.c_str());
    return whyNot.empty();
}

void report(benchmark::State& state, std::vector<double> times) {
    if (times.empty()) return;
    state.counters["median_ms"] = bench::percentile(times, 0.5);
    state.counters["p90_ms"] = bench::percentile(times, 0.9);
}

// Runs kPresses presses, halves in turn, each timed by hand.
void pressAll(benchmark::State& state, Desktop& desktop, const std::vector<std::string>& modifiers) {
    std::vector<double> times;
    int half = 0;
    for (auto _ : state) {
        const auto took = desktop.press(modifiers, half);
        if (!took) {
            state.SkipWithError("a press did not move the window");
            return;
        }
        state.SetIterationTime(*took / 1000);
        times.push_back(*took);
        half = 1 - half;
    }
    report(state, std::move(times));
}

void BM_QuorilsPath(benchmark::State& state) {
    Desktop desktop;
    if (!started(state, desktop)) return;
    auto connected = wayfire::WayfireIpcClient::connect(desktop.wayfire->socketPath().string(), desktop.loop);
    if (!connected) {
        state.SkipWithError(connected.error().c_str());
        return;
    }
    auto client = std::move(connected).value();
    wayfire::WayfireWindowSystem windows(*client, desktop.loop, {});
    ActionDispatcher dispatcher(windows);
    auto keymap = wayfire::WayfireKeymap::make({});
    if (!keymap) {
        state.SkipWithError(keymap.error().c_str());
        return;
    }
    HotKeyManager keys([&](const ShortcutBinding& binding) { dispatcher.handle(binding); },
                       wayfire::wayfireKeyTapFactory(
                           *client, std::make_shared<const wayfire::WayfireKeymap>(std::move(keymap).value()), {}),
                       desktop.loop, [](std::string_view) {});
    keys.registerAll({{"ctrl+cmd+1", Action::half(Action::Side::left)},
                      {"ctrl+cmd+2", Action::half(Action::Side::right)}});
    pressAll(state, desktop, {"logo", "ctrl"});
}

void BM_WayfiresOwnBinding(benchmark::State& state) {
    Desktop desktop;
    if (!started(state, desktop)) return;
    for (int half = 0; half < 2; ++half) {
        const auto made = desktop.watcher->call(
            "command/register-binding",
            {{"binding", std::string("<super> <alt> ") + (half == 0 ? "KEY_1" : "KEY_2")},
             {"call-method", "window-rules/configure-view"},
             {"call-data", {{"id", desktop.view}, {"geometry", kHalves[half]}}}});
        if (!made) {
            state.SkipWithError(made.error().sentence.c_str());
            return;
        }
    }
    pressAll(state, desktop, {"logo", "alt"});
}

// The press alone: wtype's start to the event of a binding that does nothing, the floor under both methods.
void BM_KeyAlone(benchmark::State& state) {
    Desktop desktop;
    if (!started(state, desktop)) return;
    bool heard = false;
    const auto events = desktop.watcher->onEvent([&](const nlohmann::json& event) {
        if (event.value("event", "") == "command-binding") heard = true;
    });
    for (const char* key : {"KEY_1", "KEY_2"}) {
        desktop.watcher->call("command/register-binding", {{"binding", std::string("<super> <shift> ") + key}});
    }
    std::vector<double> times;
    int half = 0;
    for (auto _ : state) {
        heard = false;
        const auto start = Clock::now();
        std::string whyNot;
        if (!desktop.wayfire->press({"logo", "shift"}, kKeys[half], kKeyCodes[half], whyNot) ||
            !testing::runLoopUntil(desktop.loop, [&] { return heard; }, 5s)) {
            state.SkipWithError("a press was not heard");
            return;
        }
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(took / 1000);
        times.push_back(took);
        half = 1 - half;
    }
    report(state, std::move(times));
}

BENCHMARK(BM_KeyAlone)->UseManualTime()->Iterations(kPresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuorilsPath)->UseManualTime()->Iterations(kPresses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WayfiresOwnBinding)->UseManualTime()->Iterations(kPresses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
