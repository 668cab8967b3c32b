// Saving ten open windows as a layout, from the windows to the file written and loaded again: the work the running
// program does for `qorl layout save` (the bus call aside), on the in-memory desktop and a real file; and the
// frames-to-places step alone.
#include "actions/LayoutCapture.hpp"
#include "app/LayoutSaving.hpp"
#include "config/ConfigLoader.hpp"
#include "config/ConfigStore.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/fake/FakeWindowSystem.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qorl;

// Two displays; ten windows of ten apps, half of them on named places and half on frames of their own.
void openTenWindows(FakeWindowSystem& desktop) {
    desktop.screenList = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}, {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}}};
    for (int i = 0; i < 10; ++i) {
        const double x = i % 2 == 0 ? 0 : 1920 + 37.0 * i;
        const Frame frame = i % 2 == 0 ? Frame{x, 30, 960, 1050} : Frame{x, 51.0 + 13 * i, 811, 577};
        desktop.openWindow(frame, "org.example.App" + std::to_string(i));
    }
}

void framesToPlaces(benchmark::State& state) {
    FakeWindowSystem desktop;
    openTenWindows(desktop);
    std::vector<LayoutCapture::OpenWindow> open;
    for (const WindowInfo& info : desktop.windows()) open.push_back({info, *desktop.frame(info.window)});
    for (auto _ : state) benchmark::DoNotOptimize(LayoutCapture::capture(open, desktop.screenList, 8));
}
BENCHMARK(framesToPlaces)->Unit(benchmark::kMicrosecond);

// Replacing the layout each time, so that every run writes a file of the same size.
void saveTenWindows(benchmark::State& state) {
    char folder[] = "/tmp/qorl-layout-save-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path path = std::filesystem::path(folder) / "config.json";
    std::ofstream(path) << ConfigLoader::defaultConfigJSON;
    FakeWindowSystem desktop;
    openTenWindows(desktop);
    PollRunLoop loop;
    ConfigStore store(path, [](const QorlConfig&) {}, loop, [](std::string_view) {});
    for (auto _ : state) {
        const auto saved = saveOpenWindows(&desktop, "qorl-tray", &store, {"work", "ctrl+alt+1", true}, [](std::string_view) {});
        if (!saved) state.SkipWithError(saved.error().text.c_str());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(saveTenWindows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
