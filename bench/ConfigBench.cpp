// Reading and writing config files of 10, 1,000 and 100,000 bindings, with a realistic mix of actions; loading
// the default file beside files of a megabyte of layouts, app rules or shortcuts, as the program loads them.
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using qorl::Action;

// Bindings like the ones people write: mostly simple placements, some cycles and custom rectangles.
qorl::QorlConfig configOf(std::size_t count) {
    // The mix depends only on the index, so runs of equal size get identical input. For 10
    // bindings it gives 3 halves, 3 nextScreen, 2 cycles and 2 custom rectangles.
    qorl::QorlConfig config;
    config.shortcuts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The index makes every key string different, so no two bindings share one.
        const std::string keys = "ctrl+alt+" + std::to_string(i);
        switch (i % 4) {
        case 0: config.shortcuts.push_back({keys, Action::half(Action::Side::left)}); break;
        case 1: config.shortcuts.push_back({keys, Action::nextScreen()}); break;
        case 2:
            config.shortcuts.push_back({keys, Action::cycle({Action::quarter(Action::Corner::topLeft),
                                                             Action::quarter(Action::Corner::topRight),
                                                             Action::third(Action::ThirdPosition::center)})});
            break;
        // 1.0 / 3 has no finite decimal form, unlike 0.125, so the mix also holds a number that
        // cannot be written exactly as text.
        default: config.shortcuts.push_back({keys, Action::custom(0.125, 0.1, 0.75, 1.0 / 3)}); break;
        }
    }
    return config;
}

void parse(benchmark::State& state) {
    // The input is the serializer's own output, made before the loop so that only parsing is
    // timed. A change to the written format therefore changes what this benchmark reads.
    const std::string text = qorl::ConfigSerializer::serialize(configOf(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        auto result = qorl::ConfigParser::parse(text);
        benchmark::DoNotOptimize(result);
    }
    // Total bytes over all iterations, from which the library derives a throughput that can be
    // compared across the three sizes. The counter below gives the size of a single text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

// The config is built once, outside the loop. The text is created and destroyed within each
// iteration, so allocating and freeing it are part of the measured time.
void serialize(benchmark::State& state) {
    const qorl::QorlConfig config = configOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto text = qorl::ConfigSerializer::serialize(config);
        benchmark::DoNotOptimize(text);
    }
}

// Each size is 100 times the one before, so time growing much faster than 100-fold between rows
// points to worse than linear cost.
BENCHMARK(parse)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(serialize)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Keys as a generator of many entries would write them: every modifier set with every letter and digit, then
// again from the start.
std::string keysOf(std::size_t i) {
    const char* const modifiers[] = {"ctrl+cmd+", "ctrl+alt+", "alt+cmd+", "ctrl+shift+cmd+", "ctrl+alt+cmd+",
                                     "ctrl+alt+shift+", "alt+shift+cmd+"};
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    return modifiers[(i / letters.size()) % 7] + letters.substr(i % letters.size(), 1);
}

enum class Entries { asciiLayouts, accentedLayouts, appRules, shortcuts };

std::string entry(Entries kind, std::size_t i) {
    const std::string n = std::to_string(i);
    const std::string place = R"({"app": "org.example.Editor", "action": {"type": "half", "side": "left"}})";
    switch (kind) {
    case Entries::asciiLayouts:
        return R"({"name": "Layout )" + n + R"(", "keys": ")" + keysOf(i) + R"(", "places": [)" + place + "]}";
    case Entries::accentedLayouts:
        return R"({"name": "Éditeur Straße ΕΣ )" + n + R"(", "keys": ")" + keysOf(i) + R"(", "places": [)" + place + "]}";
    case Entries::appRules:
        return R"({"app": "org.example.Éditeur)" + n + R"(", "action": {"type": "half", "side": "left"}})";
    case Entries::shortcuts:
        return R"({"keys": ")" + keysOf(i) + R"(", "action": {"type": "half", "side": "left"}})";
    }
    return {};
}

// A file of about a megabyte of one kind of entry.
std::string megabyteOf(Entries kind) {
    const bool layouts = kind == Entries::asciiLayouts || kind == Entries::accentedLayouts;
    std::string text = kind == Entries::shortcuts ? R"({"shortcuts": [)"
                       : layouts                  ? R"({"shortcuts": [], "layouts": [)"
                                                  : R"({"shortcuts": [], "apps": [)";
    for (std::size_t i = 0; text.size() < (1u << 20); ++i) text += (i > 0 ? ",\n" : "") + entry(kind, i);
    return text + "]}";
}

// What the program does with the file's text at each load: read it, check it and word its warnings.
void loadText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto loaded = qorl::ConfigParser::parseWithWarnings(text);
        if (!loaded) state.SkipWithError(loaded.error().description().c_str());
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void loadDefaultFile(benchmark::State& state) { loadText(state, std::string(qorl::ConfigLoader::defaultConfigJSON)); }
void loadMegabyteOf(benchmark::State& state, Entries kind) { loadText(state, megabyteOf(kind)); }

BENCHMARK(loadDefaultFile)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(loadMegabyteOf, asciiLayouts, Entries::asciiLayouts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadMegabyteOf, accentedLayouts, Entries::accentedLayouts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadMegabyteOf, appRules, Entries::appRules)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadMegabyteOf, shortcuts, Entries::shortcuts)->Unit(benchmark::kMillisecond);

}  // namespace
