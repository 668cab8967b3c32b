// Cost of computing a target frame, the geometry's share of every key press.
#include "actions/ActionResolver.hpp"

#include <benchmark/benchmark.h>

namespace {

using qorl::Action;
using qorl::Frame;

// The area starts 25 down and ends at 25 + 1055 = 1080, so the vertical offset takes part in the
// computation.
const Frame screen{0, 25, 1920, 1055};
const Frame window{300, 200, 800, 600};

// The frame is copied afresh in every iteration and passed through DoNotOptimize, so the compiler
// must treat it as unknown and cannot compute the target once ahead of the loop. The second call
// keeps the result from being discarded as unused.
void targetRect(benchmark::State& state, const Action& action) {
    for (auto _ : state) {
        Frame current = window;
        benchmark::DoNotOptimize(current);
        benchmark::DoNotOptimize(qorl::ActionResolver::targetRect(action, current, screen));
    }
}

// The window sits on the last of five steps, so the cycle matches every step before wrapping.
void cycleFromLastStep(benchmark::State& state) {
    // Built outside the timed loop, so allocating the steps is not counted.
    const Action cycle = Action::cycle({
        Action::half(Action::Side::left),
        Action::twoThirds(Action::ThirdPosition::first),
        Action::third(Action::ThirdPosition::first),
        Action::fourth(Action::FourthPosition::first),
        Action::sixth(Action::SixthPosition::topLeft),
    });
    // The starting frame is computed from the last step itself rather than written as numbers, so
    // it still matches if the screen or the steps change.
    const Frame atLast = *qorl::ActionResolver::rect(cycle.steps().back(), screen);
    for (auto _ : state) {
        Frame current = atLast;
        benchmark::DoNotOptimize(current);
        benchmark::DoNotOptimize(qorl::ActionResolver::targetRect(cycle, current, screen));
    }
}

}  // namespace

// The second argument names the case in the report, as targetRect/halfLeft. The action is built
// for the call, before the timed loop starts.
BENCHMARK_CAPTURE(targetRect, halfLeft, Action::half(Action::Side::left));
BENCHMARK_CAPTURE(targetRect, twoThirdsCenter, Action::twoThirds(Action::ThirdPosition::center));
BENCHMARK_CAPTURE(targetRect, custom, Action::custom(0.1, 0.1, 0.8, 0.8));
BENCHMARK_CAPTURE(targetRect, smaller, Action::smaller());
BENCHMARK_CAPTURE(targetRect, moveToEdgeRight, Action::moveToEdge(Action::Edge::right));
BENCHMARK_CAPTURE(targetRect, cycleOfTwo,
                  Action::cycle({Action::half(Action::Side::left), Action::half(Action::Side::right)}));
BENCHMARK(cycleFromLastStep);
