// The program's own share of a layout's key: five windows of five apps among forty open ones, placed on the
// in-memory desktop, so that what is measured is the matching and the dispatch, not a desktop's answers; with
// ASCII app ids and with accented ones, which each window's folding passes through ICU for.
#include "actions/AppPlacer.hpp"
#include "platform/fake/FakeWindowSystem.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace qorl;

class NoRunLoop final : public RunLoop {
public:
    std::unique_ptr<RunLoopRegistration> watchReadable(int, std::function<void()>) override { return nullptr; }
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds, std::function<void()>) override {
        return nullptr;
    }
};

class NoLauncher final : public AppLauncher {
public:
    std::optional<std::string> launch(std::string_view) override { return std::nullopt; }
};

// With the argument 1 the app ids are not ASCII, so that folding them takes ICU.
void fiveWindowLayout(benchmark::State& state) {
    const std::string app = state.range(0) == 0 ? "org.example.App" : "org.example.\u00c9diteur";
    FakeWindowSystem desktop;
    desktop.screenList = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1055}}, {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}}};
    for (int i = 0; i < 40; ++i) desktop.openWindow({100, 100, 800, 600}, app + std::to_string(i % 8));
    ActionDispatcher dispatcher(desktop);
    NoLauncher launcher;
    NoRunLoop loop;
    AppPlacer placer(desktop, dispatcher, launcher, loop, [](std::string_view) {});
    using T = Action::ThirdPosition;
    const Layout layout{"coding", "ctrl+alt+1",
                        {{app + "0", Action::twoThirds(T::first)},
                         {app + "1.desktop", Action::third(T::last)},
                         {app + "2", Action::fullscreen(), 2},
                         {app + "2", Action::half(Action::Side::left), 2},
                         {app + "3", Action::cycle({Action::half(Action::Side::right), Action::third(T::last)})}}};
    QorlConfig config;
    config.layouts = {layout};
    placer.configure(config);
    for (auto _ : state) {
        placer.runLayout(layout);
        desktop.moves.clear();
    }
}
BENCHMARK(fiveWindowLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
