// The part of a monitor left to windows, from panel struts or published work areas; plain arithmetic.
#pragma once

#include "actions/Frame.hpp"

#include <cstdint>
#include <vector>

namespace qorl::x11 {

// A panel's reservation along the root window's edges, in the order of _NET_WM_STRUT_PARTIAL:
// left, right, top, bottom widths, then the start and end (inclusive) of each along its edge.
struct Strut {
    double left = 0, right = 0, top = 0, bottom = 0;
    double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
};

// From the 12 values of _NET_WM_STRUT_PARTIAL.
Strut strutFromPartial(const std::vector<std::uint32_t>& values);
// From the 4 values of _NET_WM_STRUT, which reserve along the whole edge.
Strut strutFromFull(const std::vector<std::uint32_t>& values, double rootWidth, double rootHeight);

// The monitor less every strut whose reserved band touches it. Frames in root coordinates.
Frame visibleFromStruts(const Frame& monitor, const std::vector<Strut>& struts, double rootWidth, double rootHeight);

// The monitor cut to the work area that overlaps it most; the monitor itself when none does.
Frame visibleFromWorkAreas(const Frame& monitor, const std::vector<Frame>& workAreas);

}  // namespace qorl::x11
