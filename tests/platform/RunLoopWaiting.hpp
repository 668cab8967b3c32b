// Waiting in a test for something a desktop does in its own time, while the loop delivers what comes.
#pragma once

#include "platform/PollRunLoop.hpp"

#include <chrono>
#include <functional>

namespace qorl::testing {

// Runs the loop until `done`, looking again at least every 20 ms (a desktop may change without a word);
// whether it came within `timeout`.
inline bool runLoopUntil(PollRunLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        loop.runOnce(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace qorl::testing
