// The run loop of the application: descriptors and timers served by Qt's event loop.
#pragma once

#include "platform/RunLoop.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace qorl {

class QtRunLoop final : public RunLoop {
public:
    std::unique_ptr<RunLoopRegistration> watchReadable(int fd, std::function<void()> onReadable) override;
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds interval,
                                                     std::function<void()> onFire) override;
};

}  // namespace qorl
