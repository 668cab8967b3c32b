// The program-wide operator new and delete of a test binary, keeping the largest allocation. Kept in a file
// of its own so that the compiler never sees the replaced operators inline beside their callers.
#include "tests/platform/sway/LargestAllocation.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
}  // namespace

namespace qorl::allocations {

std::size_t largestSinceReset() noexcept { return largest.load(); }
void resetLargest() noexcept { largest = 0; }

}  // namespace qorl::allocations

void* operator new(std::size_t size) {
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
