// The part of a monitor left to windows, from panel struts or published work areas; plain arithmetic.
#include "platform/x11/VisibleArea.hpp"

#include <algorithm>

namespace qorl::x11 {

namespace {

// The comparisons are strict, so frames that merely share an edge do not overlap: a monitor ending
// at x 1920 and a band starting at 1920 leave each other alone.
bool overlaps(const Frame& a, const Frame& b) {
    return minX(a) < maxX(b) && minX(b) < maxX(a) && minY(a) < maxY(b) && minY(b) < maxY(a);
}

// Frames that do not meet come out with zero width or height, never negative, so their area is 0
// and visibleFromWorkAreas passes them over.
Frame intersection(const Frame& a, const Frame& b) {
    const double x = std::max(minX(a), minX(b));
    const double y = std::max(minY(a), minY(b));
    return {x, y, std::max(0.0, std::min(maxX(a), maxX(b)) - x), std::max(0.0, std::min(maxY(a), maxY(b)) - y)};
}

}  // namespace

// The values are indexed without a size check: the caller must pass at least 12.
Strut strutFromPartial(const std::vector<std::uint32_t>& v) {
    auto d = [&](std::size_t i) { return static_cast<double>(v[i]); };
    return {d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7), d(8), d(9), d(10), d(11)};
}

Strut strutFromFull(const std::vector<std::uint32_t>& v, double rootWidth, double rootHeight) {
    auto d = [&](std::size_t i) { return static_cast<double>(v[i]); };
    // Ends are inclusive: a root 1080 high gives 0 to 1079, and visibleFromStruts adds the 1 back
    // for a band of 1080.
    return {d(0), d(1), d(2), d(3), 0, rootHeight - 1, 0, rootHeight - 1, 0, rootWidth - 1, 0, rootWidth - 1};
}

Frame visibleFromStruts(const Frame& monitor, const std::vector<Strut>& struts, double rootWidth, double rootHeight) {
    double left = minX(monitor), right = maxX(monitor), top = minY(monitor), bottom = maxY(monitor);
    for (const Strut& s : struts) {
        // Struts count from the root's edge, not the monitor's. For a monitor starting at x 1920,
        // a left strut of 30 does not reach it, while one of 1950 moves its left side to 1950.
        if (s.left > 0 && overlaps(monitor, {0, s.leftStartY, s.left, s.leftEndY - s.leftStartY + 1})) {
            left = std::max(left, s.left);
        }
        if (s.right > 0 &&
            overlaps(monitor, {rootWidth - s.right, s.rightStartY, s.right, s.rightEndY - s.rightStartY + 1})) {
            right = std::min(right, rootWidth - s.right);
        }
        if (s.top > 0 && overlaps(monitor, {s.topStartX, 0, s.topEndX - s.topStartX + 1, s.top})) {
            top = std::max(top, s.top);
        }
        if (s.bottom > 0 &&
            overlaps(monitor, {s.bottomStartX, rootHeight - s.bottom, s.bottomEndX - s.bottomStartX + 1, s.bottom})) {
            bottom = std::min(bottom, rootHeight - s.bottom);
        }
    }
    // Struts that together cover the monitor give a size of 0 rather than a negative one.
    return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

Frame visibleFromWorkAreas(const Frame& monitor, const std::vector<Frame>& workAreas) {
    Frame best = monitor;
    double bestArea = 0;
    for (const Frame& area : workAreas) {
        const Frame common = intersection(monitor, area);
        // Strictly greater, so the first of equal overlaps wins and an empty one never replaces
        // the monitor.
        if (common.width * common.height > bestArea) {
            bestArea = common.width * common.height;
            best = common;
        }
    }
    return best;
}

}  // namespace qorl::x11
