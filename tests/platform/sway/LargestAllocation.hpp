// The largest single allocation through operator new in the test program, to show that nothing big was asked for.
#pragma once

#include <cstddef>

namespace qorl::allocations {

std::size_t largestSinceReset() noexcept;
void resetLargest() noexcept;

}  // namespace qorl::allocations
