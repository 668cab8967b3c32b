// A run loop on poll(): for tests and command-line tools, where no application event loop runs.
#pragma once

#include "platform/RunLoop.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace qorl {

class PollRunLoop final : public RunLoop {
public:
    PollRunLoop();
    ~PollRunLoop() override;
    PollRunLoop(const PollRunLoop&) = delete;
    PollRunLoop& operator=(const PollRunLoop&) = delete;

    std::unique_ptr<RunLoopRegistration> watchReadable(int fd, std::function<void()> onReadable) override;
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds interval,
                                                     std::function<void()> onFire) override;

    // Waits at most `timeout` for a readable descriptor or a due timer, then runs every callback that
    // is due at that moment. Returns whether any ran. A zero timeout only serves what is ready now.
    bool runOnce(std::chrono::milliseconds timeout);

    // Serves callbacks until `done` holds or `timeout` has passed; returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // Serves callbacks until a callback calls quit().
    void run();
    void quit();

private:
    struct State;
    class Registration;

    std::shared_ptr<State> state_;
};

}  // namespace qorl
