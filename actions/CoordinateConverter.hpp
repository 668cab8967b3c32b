// Converts a frame between desktop coordinates (y down) and screen coordinates (y up).
#pragma once

#include "actions/Frame.hpp"

namespace qorl::CoordinateConverter {

// `firstScreenHeight` is the height of the first screen's frame; the same formula serves both ways.
constexpr Frame convert(const Frame& frame, double firstScreenHeight) noexcept {
    return {frame.x, firstScreenHeight - frame.y - frame.height, frame.width, frame.height};
}

}  // namespace qorl::CoordinateConverter
