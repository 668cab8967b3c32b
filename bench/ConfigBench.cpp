// Reading and writing config files of 10, 1,000 and 100,000 bindings, with a realistic mix of actions.
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"

#include <benchmark/benchmark.h>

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

}  // namespace
