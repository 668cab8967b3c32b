// The placements that tile a screen together, family by family, for the tests that check the tiling.
#pragma once

#include "actions/ConfigModels.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace qorl::testing {

struct TilingFamily {
    std::string name;
    std::vector<Action> placements;  // together they cover the screen once
};

inline std::vector<TilingFamily> tilingFamilies() {
    using S = Action::Side;
    using C = Action::Corner;
    using T = Action::ThirdPosition;
    using F = Action::FourthPosition;
    using X = Action::SixthPosition;
    return {
        {"leftRightHalves", {Action::half(S::left), Action::half(S::right)}},
        {"topBottomHalves", {Action::half(S::top), Action::half(S::bottom)}},
        {"thirds", {Action::third(T::first), Action::third(T::center), Action::third(T::last)}},
        {"fourths", {Action::fourth(F::first), Action::fourth(F::second), Action::fourth(F::third), Action::fourth(F::last)}},
        {"sixths",
         {Action::sixth(X::topLeft), Action::sixth(X::topCenter), Action::sixth(X::topRight), Action::sixth(X::bottomLeft),
          Action::sixth(X::bottomCenter), Action::sixth(X::bottomRight)}},
        {"quarters",
         {Action::quarter(C::topLeft), Action::quarter(C::topRight), Action::quarter(C::bottomLeft),
          Action::quarter(C::bottomRight)}},
        {"twoThirdsBesideAThird", {Action::twoThirds(T::first), Action::third(T::last)}},
        {"threeFourthsBesideAFourth", {Action::fourth(F::first), Action::threeFourths(Action::ThreeFourthsPosition::last)}},
        {"customHalves", {Action::custom(0, 0, 0.5, 1), Action::custom(0.5, 0, 0.5, 1)}},
        {"maximize", {Action::fullscreen()}},
    };
}

// Why the frames do not tile `area` exactly (a gap, an overlap, or a frame outside it); empty when they do.
// Frames on whole pixels only.
inline std::string tilingFault(const std::vector<Frame>& frames, const Frame& area) {
    double covered = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& a = frames[i];
        if (minX(a) < minX(area) || minY(a) < minY(area) || maxX(a) > maxX(area) || maxY(a) > maxY(area)) {
            return "frame " + std::to_string(i) + " reaches outside the area";
        }
        covered += a.width * a.height;
        for (std::size_t j = i + 1; j < frames.size(); ++j) {
            const Frame& b = frames[j];
            const double w = std::min(maxX(a), maxX(b)) - std::max(minX(a), minX(b));
            const double h = std::min(maxY(a), maxY(b)) - std::max(minY(a), minY(b));
            if (w > 0 && h > 0) return "frames " + std::to_string(i) + " and " + std::to_string(j) + " overlap";
        }
    }
    if (covered != area.width * area.height) return "the frames leave a gap";
    return {};
}

// Why the frames, kept `gaps` apart, do not tile `area`: a space between two of them or to the area's edge
// that is not exactly `gaps`, an overlap, or a frame outside; empty when they do. Each frame takes the gap
// before it (left and above) and the area gives up the gap after its last frame, so that frames exactly
// `gaps` apart tile what is left with no seam and no overlap. Frames on whole pixels only.
inline std::string gappedTilingFault(const std::vector<Frame>& frames, const Frame& area, double gaps) {
    std::vector<Frame> withTheirGaps;
    for (const Frame& f : frames) withTheirGaps.push_back({f.x - gaps, f.y - gaps, f.width + gaps, f.height + gaps});
    return tilingFault(withTheirGaps, {area.x, area.y, area.width - gaps, area.height - gaps});
}

}  // namespace qorl::testing
