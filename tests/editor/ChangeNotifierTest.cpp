// Subscriptions that end with their handle, also from inside a notification.
#include "editor/ChangeNotifier.hpp"

#include <gtest/gtest.h>

namespace qorl {
namespace {

TEST(ChangeNotifier, ASubscriberMayEndItselfAndAnotherDuringANotification) {
    ChangeNotifier notifier;
    int firstCalls = 0;
    int secondCalls = 0;
    std::unique_ptr<Subscription> first;
    std::unique_ptr<Subscription> second;
    // The callback ends both handles while notify is still running, so the second callback, next
    // in line, must be skipped in the same round. The second notify shows that neither comes back.
    first = notifier.subscribe([&] {
        ++firstCalls;
        first.reset();
        second.reset();
    });
    second = notifier.subscribe([&] { ++secondCalls; });
    notifier.notify();
    notifier.notify();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(ChangeNotifier, ASubscriptionMayOutliveItsNotifier) {
    auto notifier = std::make_unique<ChangeNotifier>();
    int calls = 0;
    auto subscription = notifier->subscribe([&] { ++calls; });
    notifier->notify();
    // The notifier goes first, so ending the handle afterwards has to cope with a notifier that is
    // gone.
    notifier.reset();
    subscription.reset();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qorl
