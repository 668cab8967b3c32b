// The program-wide operator new and delete of a test binary, counting allocations. Kept in a file of its
// own so that the compiler never sees the replaced operators inline beside their callers.
#include "tests/keys/AllocationCounter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocationsSoFar{0};
}  // namespace

namespace qorl::allocations {

std::size_t count() noexcept { return allocationsSoFar.load(); }

}  // namespace qorl::allocations

void* operator new(std::size_t size) {
    ++allocationsSoFar;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
