// How long one shortcut text takes to parse: ordinary texts and a pathological run of plus signs.
#include "keys/HotKeyStringParser.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void parseText(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto result = qorl::HotKeyStringParser::parse(text);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK_CAPTURE(parseText, arrow, std::string("ctrl+cmd+up"));
BENCHMARK_CAPTURE(parseText, character, std::string("ctrl+cmd+u"));
BENCHMARK_CAPTURE(parseText, nonAscii, std::string("Ctrl+Alt+\u00C9"));
BENCHMARK_CAPTURE(parseText, combiningAccent, std::string("ctrl+e\u0301"));
BENCHMARK_CAPTURE(parseText, unknownToken, std::string("ctrl+f1"));
BENCHMARK_CAPTURE(parseText, tenThousandPlusSigns, std::string(10000, '+'));

}  // namespace
