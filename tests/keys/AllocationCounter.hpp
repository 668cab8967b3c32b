// Counts every allocation through operator new in the test program, to show a path that allocates nothing.
#pragma once

#include <cstddef>

namespace qorl::allocations {

std::size_t count() noexcept;

}  // namespace qorl::allocations
