// The run loop the long-lived parts are driven by: readable descriptors and repeating timers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qorl {

// Returned by a registration; destroying it ends the registration, so a callback never outlives its owner.
class RunLoopRegistration {
public:
    virtual ~RunLoopRegistration() = default;
};

class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Calls onReadable on the loop's thread whenever fd has data to read.
    [[nodiscard]] virtual std::unique_ptr<RunLoopRegistration> watchReadable(int fd, std::function<void()> onReadable) = 0;

    // Calls onFire every interval, first after one interval.
    [[nodiscard]] virtual std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds interval,
                                                                           std::function<void()> onFire) = 0;
};

}  // namespace qorl
