// The Qt run loop: descriptors and timers call back until their registration ends, even from inside.
#include "app/QtRunLoop.hpp"
#include "QtTestApplication.hpp"

#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace qorl {
namespace {

// Each test gets a fresh pipe and checks callbacks by counting them while QTest's waits run Qt's
// event loop. Bytes written to one end make the other readable, which sets off the watch.
// Registrations are locals of the test bodies, so they end before TearDown closes the descriptors.
class QtRunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qtApplication();
        ASSERT_EQ(::pipe(fds_), 0);
    }
    void TearDown() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void writeByte() { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }
    void readByte() {
        char c;
        ASSERT_EQ(::read(fds_[0], &c, 1), 1);
    }

    QtRunLoop loop_;
    // If pipe() fails, TearDown still runs, and closing -1 just returns an error.
    int fds_[2] = {-1, -1};
};

TEST_F(QtRunLoopTest, ReadableDescriptorCallsBackEachTimeDataArrives) {
    int calls = 0;
    auto registration = loop_.watchReadable(fds_[0], [&] {
        // An unread byte would keep the pipe readable and push calls past the exact count awaited.
        readByte();
        ++calls;
    });
    writeByte();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    writeByte();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 5000));
}

TEST_F(QtRunLoopTest, RegistrationEndedInsideItsOwnCallbackNeverCallsAgain) {
    int calls = 0;
    // Declared before the watch so that the callback can capture it and end it.
    std::unique_ptr<RunLoopRegistration> registration;
    registration = loop_.watchReadable(fds_[0], [&] {
        ++calls;
        registration.reset();  // the byte stays unread: a live watch would fire again at once
    });
    writeByte();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls >= 1; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(calls, 1);
}

TEST_F(QtRunLoopTest, TimerRepeatsUntilItsRegistrationEnds) {
    int fires = 0;
    auto registration = loop_.repeatEvery(std::chrono::milliseconds(10), [&] { ++fires; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fires >= 3; }, 5000));
    registration.reset();
    // No events run between the reset and this copy, so one later fire, in about ten periods of
    // waiting, breaks the equality.
    const int firesAtEnd = fires;
    QTest::qWait(100);
    EXPECT_EQ(fires, firesAtEnd);
}

}  // namespace
}  // namespace qorl
