// One dispatch end to end on a private Xvfb under openbox: focused window, frame, move and read-back.
#include "actions/ActionDispatcher.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11WindowSystem.hpp"
#include "tests/platform/TestClient.hpp"
#include "tests/platform/XServer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qorl {
namespace {

// The server, the manager and a focused test window, started once for every repetition.
struct Desktop {
    // Members are destroyed in reverse order, so the client, dispatcher, window system, watch and
    // connection go before the manager and the server they depend on. Keep this order when adding
    // one.
    std::optional<testing::XServer> server;
    std::optional<testing::WindowManager> manager;
    PollRunLoop loop;
    std::unique_ptr<x11::X11Connection> connection;
    std::unique_ptr<RunLoopRegistration> watch;
    std::unique_ptr<x11::X11WindowSystem> windows;
    std::unique_ptr<ActionDispatcher> dispatcher;
    std::unique_ptr<testing::TestClient> client;
    std::string problem;  // why the desktop could not be set up, if it could not

    // Each step needs the one before it, so the first failure sets `problem` and returns, leaving
    // the later pointers null.
    Desktop() {
        for (const char* program : {"Xvfb", "openbox"}) {
            if (!testing::haveProgram(program)) {
                problem = std::string(program) + " is not installed; the X11 dispatch is not measured.";
                return;
            }
        }
        server = testing::XServer::startXvfb(1280, 1024);
        if (!server) {
            problem = "Xvfb did not start.";
            return;
        }
        if (auto m = testing::WindowManager::start("openbox", server->display())) manager.emplace(std::move(*m));
        if (!manager) {
            problem = "openbox did not start.";
            return;
        }
        connection = x11::X11Connection::open(server->display().c_str());
        client = std::make_unique<testing::TestClient>(server->display(), true);
        if (!connection || !client->connected()) {
            problem = "Could not connect to the private Xvfb.";
            return;
        }
        watch = connection->watch(loop);
        windows = std::make_unique<x11::X11WindowSystem>(*connection, loop);
        dispatcher = std::make_unique<ActionDispatcher>(*windows);
        if (!client->activate(client->createWindow({}))) problem = "The test window did not get the focus.";
    }
};

// Built on the first call, so the processes start only if the benchmark runs, and later
// repetitions reuse them.
Desktop& desktop() {
    static Desktop d;
    return d;
}

void dispatchHalves(benchmark::State& state) {
    Desktop& d = desktop();
    // Must come before any use of the pointers, which may be null when setup stopped early.
    if (!d.problem.empty()) {
        state.SkipWithError(d.problem.c_str());
        return;
    }
    // Alternating the two sides gives successive dispatches a different frame to ask for.
    const ShortcutBinding halves[] = {{"", Action::half(Action::Side::left)}, {"", Action::half(Action::Side::right)}};
    std::size_t next = 0;
    std::uint64_t beforeMove = 0;
    std::uint64_t total = 0;
    // This is inside the timed loop, but its round trips fall before `trips` is read and are not
    // counted.
    for (auto _ : state) {
        // What the run loop delivers between key presses, then the press, then its answer.
        d.loop.runOnce(std::chrono::milliseconds(0));
        const auto trips = d.connection->roundTrips();
        d.dispatcher->handle(halves[next]);
        // Both sums start from the same reading: with 100 before, 103 after `handle` and 105 after
        // the answer, this adds 3 and `total` adds 5.
        beforeMove += d.connection->roundTrips() - trips;
        // Runs the loop until the move is answered, for at most one second.
        d.loop.runUntil([&] { return !d.windows->moveUnanswered(); }, std::chrono::seconds(1));
        total += d.connection->roundTrips() - trips;
        next ^= 1;
    }
    // `kAvgIterations` divides the sum by the iterations: 3000 over 1000 reports 3.
    state.counters["round_trips_before_move"] =
        benchmark::Counter(static_cast<double>(beforeMove), benchmark::Counter::kAvgIterations);
    state.counters["round_trips"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}
// Real time is used because the server and the manager work in other processes, whose time this
// process's CPU clock would miss.
BENCHMARK(dispatchHalves)->UseRealTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace
}  // namespace qorl
