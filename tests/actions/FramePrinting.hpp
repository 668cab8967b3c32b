// How a frame reads in a test's failure message.
#pragma once

#include "actions/Frame.hpp"

#include <ostream>

namespace qorl {

inline std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "(" << f.x << ", " << f.y << ", " << f.width << ", " << f.height << ")";
}

}  // namespace qorl
