// A run loop on poll(): for tests and command-line tools, where no application event loop runs.
#include "platform/PollRunLoop.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using Clock = std::chrono::steady_clock;

struct Source {
    int fd = -1;  // -1 for a timer
    std::chrono::milliseconds interval{0};
    Clock::time_point due{};
    std::function<void()> callback;
};

}  // namespace

struct PollRunLoop::State {
    // Shared pointers, so that a source ended by its own callback lives until that callback returns.
    std::vector<std::shared_ptr<Source>> sources;
    bool quitting = false;

    bool contains(const Source* source) const {
        return std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return s.get() == source; });
    }
};

// Ends its source when destroyed; harmless when the loop has gone first.
class PollRunLoop::Registration final : public RunLoopRegistration {
public:
    Registration(const std::shared_ptr<State>& state, const Source* source) : state_(state), source_(source) {}

    ~Registration() override {
        if (const auto state = state_.lock()) {
            std::erase_if(state->sources, [&](const auto& s) { return s.get() == source_; });
        }
    }

private:
    std::weak_ptr<State> state_;
    const Source* source_;
};

PollRunLoop::PollRunLoop() : state_(std::make_shared<State>()) {}

PollRunLoop::~PollRunLoop() = default;

std::unique_ptr<RunLoopRegistration> PollRunLoop::watchReadable(int fd, std::function<void()> onReadable) {
    auto source = std::make_shared<Source>(Source{fd, {}, {}, std::move(onReadable)});
    state_->sources.push_back(source);
    return std::make_unique<Registration>(state_, source.get());
}

std::unique_ptr<RunLoopRegistration> PollRunLoop::repeatEvery(std::chrono::milliseconds interval,
                                                              std::function<void()> onFire) {
    interval = std::max(interval, std::chrono::milliseconds(1));
    auto source = std::make_shared<Source>(Source{-1, interval, Clock::now() + interval, std::move(onFire)});
    state_->sources.push_back(source);
    return std::make_unique<Registration>(state_, source.get());
}

bool PollRunLoop::runOnce(std::chrono::milliseconds timeout) {
    const auto now = Clock::now();
    auto wakeAt = now + std::max(timeout, std::chrono::milliseconds(0));
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Source>> watched;
    for (const auto& source : state_->sources) {
        if (source->fd >= 0) {
            fds.push_back(pollfd{source->fd, POLLIN, 0});
            watched.push_back(source);
        } else {
            wakeAt = std::min(wakeAt, source->due);
        }
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wakeAt - now, Clock::duration::zero()));
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) return false;

    // Gather everything that is due before running anything: a callback may add or end sources.
    std::vector<std::shared_ptr<Source>> due;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) due.push_back(watched[i]);
    }
    const auto firedAt = Clock::now();
    for (const auto& source : state_->sources) {
        if (source->fd < 0 && source->due <= firedAt) due.push_back(source);
    }

    bool ran = false;
    for (const auto& source : due) {
        if (!state_->contains(source.get())) continue;  // ended by an earlier callback of this round
        if (source->fd < 0) {
            // Ticks that were missed are skipped rather than fired in a burst.
            source->due += source->interval * ((firedAt - source->due) / source->interval + 1);
        }
        source->callback();
        ran = true;
    }
    return ran;
}

bool PollRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return done();
        runOnce(left);
    }
    return true;
}

void PollRunLoop::run() {
    state_->quitting = false;
    while (!state_->quitting) runOnce(std::chrono::hours(1));
}

void PollRunLoop::quit() { state_->quitting = true; }

}  // namespace qorl
