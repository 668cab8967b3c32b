// Frames on whole pixels: edges rounded so that frames sharing an edge share it on screen, and sizes a window can take.
#include "actions/WholePixels.hpp"

#include <algorithm>
#include <cmath>

namespace qorl::WholePixels {

namespace {

// Far beyond any screen, and far inside what every integer type on the way can carry.
constexpr double kFarthestEdge = 1 << 24;

// Halves round up on both sides of zero: edges a whole number of pixels apart (the two sides of a gap)
// stay exactly that far apart, which rounding halves away from zero breaks across the origin.
double roundedEdge(double edge) {
    if (std::isnan(edge)) return 0;
    return std::floor(std::clamp(edge, -kFarthestEdge, kFarthestEdge) + 0.5);
}

}  // namespace

Frame snapped(const Frame& frame) {
    const double left = roundedEdge(minX(frame));
    const double top = roundedEdge(minY(frame));
    return {left, top, roundedEdge(maxX(frame)) - left, roundedEdge(maxY(frame)) - top};
}

Frame atLeastOnePixelInside(const Frame& frame, const Frame& visible) {
    Frame result = frame;
    if (!(frame.width >= 1)) {
        result.width = 1;
        result.x = std::clamp(frame.x, minX(visible), std::max(minX(visible), maxX(visible) - 1));
    }
    if (!(frame.height >= 1)) {
        result.height = 1;
        result.y = std::clamp(frame.y, minY(visible), std::max(minY(visible), maxY(visible) - 1));
    }
    return result;
}

}  // namespace qorl::WholePixels
