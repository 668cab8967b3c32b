// The shared X connection against a private Xvfb: atoms, and events held back while a part waits.
#include "XServer.hpp"
#include "platform/x11/X11Connection.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qorl::x11 {
namespace {

using namespace std::chrono_literals;

// Remembers what was registered; the test polls the descriptors itself.
class RecordingRunLoop final : public RunLoop {
public:
    // Keyed by descriptor, so watching the same one again replaces its callback. The callbacks are
    // kept but not called here; the tests call dispatchEvents() themselves.
    std::map<int, std::function<void()>> readable;

    std::unique_ptr<RunLoopRegistration> watchReadable(int fd, std::function<void()> onReadable) override {
        readable[fd] = std::move(onReadable);
        // Holds no link to the map: ending the registration leaves the entry in `readable`.
        return std::make_unique<RunLoopRegistration>();
    }
    std::unique_ptr<RunLoopRegistration> repeatEvery(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<RunLoopRegistration>();
    }

    // Whether one of the registered descriptors is readable at once.
    bool anyReadable() const {
        std::vector<pollfd> fds;
        for (auto& [fd, _] : readable) fds.push_back({fd, POLLIN, 0});
        // The zero timeout makes this a look at the present state, without waiting.
        return poll(fds.data(), fds.size(), 0) > 0;
    }
};

// Gives each test its own server and connection. Inside qorl, a plain `testing::` means
// qorl::testing, so names from GoogleTest need the leading `::`.
class X11ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies may
        // use connection_ unchecked.
        if (!testing::haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        server_ = testing::XServer::startXvfb(640, 480);
        ASSERT_TRUE(server_) << "Xvfb did not start";
        connection_ = X11Connection::open(server_->display().c_str());
        ASSERT_TRUE(connection_);
    }

    // Sets a root property from another client, as a window manager would.
    void setRootProperty(const char* name) {

        xcb_connection_t* other = xcb_connect(server_->display().c_str(), nullptr);
        const xcb_atom_t atom = connection_->atom(name);
        const std::uint32_t value = 1;
        // The checked request waits until the server has handled the change, so consecutive calls
        // take effect in order and disconnecting cannot cut one off. The reply is null on success,
        // which free() accepts.
        std::free(xcb_request_check(other, xcb_change_property_checked(other, XCB_PROP_MODE_REPLACE, connection_->root(),
                                                                       atom, XCB_ATOM_CARDINAL, 32, 1, &value)));
        xcb_disconnect(other);
    }

    // Declared before connection_ so that it is destroyed after it: the connection closes while
    // the server is still there.
    std::optional<testing::XServer> server_;
    std::unique_ptr<X11Connection> connection_;
};

TEST_F(X11ConnectionTest, AtomsAreInternedOnceAndMatchTheServer) {
    connection_->internAtoms({"_QORL_A", "_QORL_B"});
    const auto trips = connection_->roundTrips();
    const xcb_atom_t a = connection_->atom("_QORL_A");
    // An unchanged count shows that the lookup was answered without asking the server.
    EXPECT_EQ(connection_->roundTrips(), trips);

    xcb_connection_t* c = connection_->get();
    // The 1 is only_if_exists: the server reports the atom only if internAtoms() really made it
    // there. The 7 is the length of the name.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 7, "_QORL_A"), nullptr);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->atom, a);
    std::free(reply);
    EXPECT_NE(connection_->atom("_QORL_B"), a);
}

TEST_F(X11ConnectionTest, EventsReadWhileWaitingAreDeliveredAfterwardsInOrder) {
    RecordingRunLoop loop;
    auto watch = connection_->watch(loop);
    connection_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    const xcb_atom_t first = connection_->atom("_QORL_FIRST");
    const xcb_atom_t second = connection_->atom("_QORL_SECOND");
    std::vector<xcb_atom_t> delivered;
    auto subscription = connection_->subscribe([&](const xcb_generic_event_t& e) {
        // The top bit marks events sent by another client with SendEvent; masking it off leaves
        // the type.
        if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            delivered.push_back(reinterpret_cast<const xcb_property_notify_event_t&>(e).atom);
        }
    });

    setRootProperty("_QORL_FIRST");
    setRootProperty("_QORL_SECOND");
    // Waits for the second change, so the first has to be read and passed over on the way; that is
    // the event which could get lost or come out of order.
    const bool seen = connection_->waitForEvent(
        [&](const xcb_generic_event_t& e) {
            return (e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<const xcb_property_notify_event_t&>(e).atom == second;
        },
        std::chrono::steady_clock::now() + 10s);

    ASSERT_TRUE(seen);
    EXPECT_TRUE(delivered.empty()) << "nothing is delivered in the middle of a wait";
    // The wait has already read these events from the socket, so without a wake-up of its own the
    // loop could sleep while they are pending.
    EXPECT_TRUE(loop.anyReadable()) << "the run loop is woken for the held-back events";
    connection_->dispatchEvents();
    EXPECT_EQ(delivered, (std::vector<xcb_atom_t>{first, second}));
}

TEST_F(X11ConnectionTest, WaitingEndsAtTheDeadlineWhenNothingComes) {
    const auto start = std::chrono::steady_clock::now();
    // The condition accepts any event, so only the absence of events can make this false; no root
    // events are selected here.
    EXPECT_FALSE(connection_->waitForEvent([](const xcb_generic_event_t&) { return true; }, start + 100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(X11ConnectionTest, ASubscriptionEndedDuringDeliveryGetsNoMoreEvents) {
    connection_->selectRootEvents(XCB_EVENT_MASK_PROPERTY_CHANGE);
    int laterCalls = 0;
    std::unique_ptr<Subscription> later;
    // Captures `later` by reference while it is still empty; it is filled on the next line, before
    // any event is delivered.
    auto first = connection_->subscribe([&](const xcb_generic_event_t&) { later.reset(); });
    later = connection_->subscribe([&](const xcb_generic_event_t&) { ++laterCalls; });

    setRootProperty("_QORL_FIRST");
    // Reads the event without delivering it, so that dispatchEvents() hands it out with both
    // subscriptions still in place at the start.
    ASSERT_TRUE(connection_->waitForEvent([](const xcb_generic_event_t&) { return true; },
                                          std::chrono::steady_clock::now() + 10s));
    connection_->dispatchEvents();
    // Relies on the first subscriber being called first: it ends the second, which must then miss
    // even the event being delivered.
    EXPECT_EQ(laterCalls, 0);
}

}  // namespace
}  // namespace qorl::x11
