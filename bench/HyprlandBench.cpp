// A key press on Hyprland, from the event line its bind sends to the move request that answers it, through the
// real key tap, listener, dispatch and window system, against the tests' stand-in for Hyprland's sockets.
#include "actions/ActionDispatcher.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandKeyTap.hpp"
#include "platform/hyprland/HyprlandRequest.hpp"
#include "platform/hyprland/HyprlandWindowSystem.hpp"
#include "tests/platform/hyprland/FakeHyprland.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>

namespace qorl {
namespace {

using namespace std::chrono_literals;

// The stand-in keeps the focused window where the last move put it, so that each read-back shows the move
// taken and every press is answered at once, as on Hyprland.
struct Session {
    testing::FakeHyprland server;
    PollRunLoop loop;
    hyprland::HyprlandRequestSocket requests{server.requestSocket()};
    std::unique_ptr<hyprland::HyprlandEvents> events;
    std::unique_ptr<hyprland::HyprlandWindowSystem> windows;
    std::unique_ptr<ActionDispatcher> dispatcher;
    std::unique_ptr<HotKeyManager> manager;
    std::mutex windowMutex;
    nlohmann::json window = nlohmann::json::parse(testing::hyprlandData("activewindow-floating.json"));
    std::string problem;

    Session() {
        server.reply(std::string(hyprland::monitorsRequest), testing::hyprlandData("monitors-two-one-scaled.json"));
        server.reply(std::string(hyprland::borderSizeRequest), testing::hyprlandData("getoption-border-size.json"));
        server.setHandler([this](const std::string& request) -> std::optional<std::string> {
            std::lock_guard lock(windowMutex);
            if (request == hyprland::activeWindowRequest) return window.dump(4);
            static const std::regex resize(R"(resize\(\{x = (-?\d+), y = (-?\d+),)");
            static const std::regex move(R"(move\(\{x = (-?\d+), y = (-?\d+),)");
            std::smatch found;
            if (std::regex_search(request, found, resize)) window["size"] = {std::stoi(found[1]), std::stoi(found[2])};
            if (std::regex_search(request, found, move)) window["at"] = {std::stoi(found[1]), std::stoi(found[2])};
            return std::nullopt;
        });
        auto connected = hyprland::HyprlandEvents::connect(server.eventSocket(), loop);
        if (!connected || !server.waitForEventClients(1, 2s)) {
            problem = "The stand-in's event socket did not take the connection.";
            return;
        }
        events = std::move(connected).value();
        windows = std::make_unique<hyprland::HyprlandWindowSystem>(requests, *events, loop, nullptr);
        dispatcher = std::make_unique<ActionDispatcher>(*windows);
        manager = std::make_unique<HotKeyManager>([this](const ShortcutBinding& b) { dispatcher->handle(b); },
                                                  hyprland::hyprlandKeyTapFactory(requests, *events, nullptr), loop,
                                                  [](std::string_view) {});
        manager->registerAll({{"ctrl+cmd+left", Action::half(Action::Side::left)},
                              {"ctrl+cmd+right", Action::half(Action::Side::right)}});
    }
};

void keyToMoveRequest(benchmark::State& state) {
    static Session session;
    if (!session.problem.empty()) {
        state.SkipWithError(session.problem.c_str());
        return;
    }
    const char* presses[] = {"custom>>qorl SUPER + CTRL + Left", "custom>>qorl SUPER + CTRL + Right"};
    std::size_t next = 0;
    for (auto _ : state) {
        session.server.clearRequests();
        const auto pressed = std::chrono::steady_clock::now();
        session.server.sendEvent(presses[next]);
        std::optional<std::chrono::steady_clock::time_point> moved;
        session.loop.runUntil(
            [&] {
                moved = session.server.arrivalOf("eval hl.dispatch(hl.dsp.window.resize");
                return moved && !session.windows->moveUnanswered();
            },
            1s);
        if (!moved) {
            state.SkipWithError("No move request came within a second of the key's event.");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*moved - pressed).count());
        next ^= 1;
    }
}
BENCHMARK(keyToMoveRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
}  // namespace qorl

BENCHMARK_MAIN();
