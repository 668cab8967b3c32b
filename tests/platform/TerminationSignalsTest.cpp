// A signal that asks the program to end arrives as a run-loop event instead of ending the process.
#include "platform/linux/TerminationSignals.hpp"

#include "platform/PollRunLoop.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace qorl {
namespace {

using namespace std::chrono_literals;

TEST(TerminationSignals, EachSignalReachesTheLoopAndNoneEndsTheProcess) {
    holdTerminationSignals();
    PollRunLoop loop;
    std::vector<int> received;
    const auto watch = watchTerminationSignals(loop, [&](int signal) { received.push_back(signal); });
    ASSERT_NE(watch, nullptr);

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::kill(::getpid(), signal), 0);
        for (int i = 0; i < 10 && (received.empty() || received.back() != signal); ++i) loop.runOnce(100ms);
    }

    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
}

}  // namespace
}  // namespace qorl
