// The poll() run loop: descriptors, timers, and registrations that end while the loop serves them.
#include "platform/PollRunLoop.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace qorl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Pipe {
public:
    // Both ends are non-blocking, which take() depends on.
    Pipe() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    }
    ~Pipe() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int readEnd() const { return fds_[0]; }
    void put() const { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }
    void take() const {
        char c;
        // Reads until the pipe is empty, when the non-blocking read() fails instead of waiting.
        // With a blocking descriptor this loop would hang after the last byte.
        while (::read(fds_[0], &c, 1) == 1) {
        }
    }

private:
    int fds_[2];
};

TEST(PollRunLoop, CallsBackWhenADescriptorHasData) {
    PollRunLoop loop;
    Pipe pipe;
    int calls = 0;
    const auto registration = loop.watchReadable(pipe.readEnd(), [&] {
        ++calls;
        // poll() reports a descriptor for as long as unread data is there. Without emptying the
        // pipe, the last runOnce() below would find it ready again.
        pipe.take();
    });
    EXPECT_FALSE(loop.runOnce(0ms));
    pipe.put();
    EXPECT_TRUE(loop.runUntil([&] { return calls == 1; }, 10s));
    EXPECT_FALSE(loop.runOnce(0ms));
    EXPECT_EQ(calls, 1);
}

TEST(PollRunLoop, RepeatsATimerFirstAfterOneInterval) {
    PollRunLoop loop;
    int fired = 0;
    const auto start = Clock::now();
    Clock::time_point first;
    const auto registration = loop.repeatEvery(20ms, [&] {
        // Only the first firing records the time; it must come a full interval after the start,
        // not at once.
        if (fired++ == 0) first = Clock::now();
    });
    ASSERT_TRUE(loop.runUntil([&] { return fired >= 3; }, 10s));
    EXPECT_GE(first - start, 20ms);
    // Three firings 20 ms apart take at least 60 ms. There is no upper bound, so a slow machine
    // does not fail the test.
    EXPECT_GE(Clock::now() - start, 60ms);
}

TEST(PollRunLoop, ARegistrationEndedByItsOwnCallbackIsNotCalledAgain) {
    PollRunLoop loop;
    Pipe pipe;
    int calls = 0;
    std::unique_ptr<RunLoopRegistration> registration;
    registration = loop.watchReadable(pipe.readEnd(), [&] {
        ++calls;
        registration.reset();  // the callback's own storage must outlive this call
        EXPECT_EQ(calls, 1);
    });
    pipe.put();
    ASSERT_TRUE(loop.runUntil([&] { return calls == 1; }, 10s));
    // The byte was never read, so the descriptor is still readable. Only the ended registration
    // keeps the callback from running again.
    EXPECT_FALSE(loop.runOnce(0ms));
    EXPECT_EQ(calls, 1);
}

TEST(PollRunLoop, ARegistrationEndedByAnEarlierCallbackOfTheSameRoundIsSkipped) {
    PollRunLoop loop;
    Pipe first;
    Pipe second;
    std::unique_ptr<RunLoopRegistration> a;
    std::unique_ptr<RunLoopRegistration> b;
    int calls = 0;
    // Each callback ends both registrations, so the test holds whichever of the two the loop
    // serves first. A second call would make the count 2.
    a = loop.watchReadable(first.readEnd(), [&] {
        ++calls;
        a.reset();
        b.reset();
    });
    b = loop.watchReadable(second.readEnd(), [&] {
        ++calls;
        a.reset();
        b.reset();
    });
    first.put();
    second.put();
    // Both pipes were filled before this call, so both descriptors are ready in the same round.
    loop.runOnce(10s);
    EXPECT_EQ(calls, 1);
}

TEST(PollRunLoop, ARegistrationMayOutliveItsLoop) {
    auto loop = std::make_unique<PollRunLoop>();
    auto timer = loop->repeatEvery(1ms, [] {});
    // The loop goes first on purpose: ending the timer afterwards must not reach into the
    // destroyed loop.
    loop.reset();
    timer.reset();
}

TEST(PollRunLoop, RunsUntilACallbackQuits) {
    PollRunLoop loop;
    int fired = 0;
    const auto registration = loop.repeatEvery(5ms, [&] {
        if (++fired == 2) loop.quit();
    });
    loop.run();
    // Exactly 2 means that run() returned after the quitting callback, before the timer fired a
    // third time.
    EXPECT_EQ(fired, 2);
}

TEST(PollRunLoop, RunUntilGivesUpAtTheTimeout) {
    PollRunLoop loop;
    const auto start = Clock::now();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 30ms));
    EXPECT_GE(Clock::now() - start, 30ms);
}

}  // namespace
}  // namespace qorl
