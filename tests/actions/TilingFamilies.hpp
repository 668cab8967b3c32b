// The placements that tile a screen together, family by family, for the tests that check the tiling.
#pragma once

#include "actions/ConfigModels.hpp"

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

}  // namespace qorl::testing
