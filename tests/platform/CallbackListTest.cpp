// Subscriptions that end with their handle, also from inside a call.
#include "platform/CallbackList.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace qorl {
namespace {

// Pins down that handles and their list may go away in either order, even in the middle of a call.
TEST(CallbackList, ACallbackMayEndItselfAndAnotherWhileCalled) {
    CallbackList<> callbacks;
    int firstCalls = 0;
    int secondCalls = 0;
    std::unique_ptr<Subscription> first;
    std::unique_ptr<Subscription> second;
    // The handles are declared first so the callback can capture them by reference. It destroys
    // its own handle while running, and the second before its turn, hence zero calls there.
    first = callbacks.add([&] {
        ++firstCalls;
        first.reset();
        second.reset();
    });
    second = callbacks.add([&] { ++secondCalls; });
    callbacks.call();
    callbacks.call();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(CallbackList, ASubscriptionMayOutliveItsList) {
    auto list = std::make_unique<CallbackList<>>();
    int calls = 0;
    auto subscription = list->add([&] { ++calls; });
    list->call();
    list.reset();
    // The list is already gone, so ending the subscription must not touch it.
    subscription.reset();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qorl
