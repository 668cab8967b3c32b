// Where the dispatcher puts a window on a real desktop, for the backends' tests: an action's frame and the
// carry to another screen in desktop coordinates, and the runs of presses every backend is checked with.
#pragma once

#include "actions/ActionResolver.hpp"
#include "actions/ConfigModels.hpp"
#include "actions/CoordinateConverter.hpp"
#include "actions/Frame.hpp"
#include "actions/WholePixels.hpp"
#include "tests/actions/TilingFamilies.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace qorl::testing {

// Where the geometry puts a window at `current` for `action` on a screen's visible frame, in desktop
// coordinates and on whole pixels; y is measured upward from the bottom of the first screen, `firstHeight` high.
inline Frame placedOnDesktop(const Action& action, const Frame& current, const Frame& visible, double firstHeight) {
    const auto up = [&](const Frame& f) { return CoordinateConverter::convert(f, firstHeight); };
    const Frame target = WholePixels::atLeastOnePixelInside(
        ActionResolver::targetRect(action, up(current), up(visible)), up(visible));
    return WholePixels::snapped(up(target));
}

// Where the dispatcher carries a window to another screen: in proportion, measured from the bottom-left
// corner with y up, on whole pixels.
inline Frame carriedOnDesktop(const Frame& window, const Frame& from, const Frame& to, double firstHeight) {
    const auto up = [&](const Frame& f) { return CoordinateConverter::convert(f, firstHeight); };
    const Frame w = up(window), a = up(from), b = up(to);
    const Frame there{minX(b) + (minX(w) - minX(a)) / a.width * b.width,
                      minY(b) + (minY(w) - minY(a)) / a.height * b.height, w.width / a.width * b.width,
                      w.height / a.height * b.height};
    return WholePixels::snapped(up(there));
}

struct PlacementRun {
    std::string name;
    friend void PrintTo(const PlacementRun& c, std::ostream* os) { *os << c.name; }
    std::vector<Action> actions;  // pressed in turn, each from where the one before left the window
    bool tiles = false;           // together they cover the screen once
};

// Every family of placements, then the placements of other kinds and the moves relative to the window.
inline std::vector<PlacementRun> placementRuns() {
    std::vector<PlacementRun> runs;
    for (const auto& family : tilingFamilies()) runs.push_back({family.name, family.placements, true});
    using T = Action::ThirdPosition;
    using F = Action::ThreeFourthsPosition;
    using E = Action::Edge;
    runs.push_back({"centreHalf", {Action::half(Action::Side::center)}});
    runs.push_back(
        {"twoThirds", {Action::twoThirds(T::first), Action::twoThirds(T::center), Action::twoThirds(T::last)}});
    runs.push_back({"threeFourths", {Action::threeFourths(F::first), Action::threeFourths(F::last)}});
    runs.push_back({"maximised", {Action::fullscreen(), Action::almostMaximize(), Action::maximizeHeight()}});
    runs.push_back({"centreAndEdges",
                    {Action::moveToCenter(), Action::moveToEdge(E::left), Action::moveToEdge(E::top),
                     Action::moveToEdge(E::right), Action::moveToEdge(E::bottom)}});
    runs.push_back({"largerAndSmaller", {Action::larger(), Action::larger(), Action::smaller()}});
    runs.push_back({"customFractions",
                    {Action::custom(0.1, 0.2, 0.35, 0.45), Action::custom(0.55, 0.05, 0.4, 0.9),
                     Action::custom(0, 0.5, 1, 0.5)}});
    return runs;
}

}  // namespace qorl::testing
