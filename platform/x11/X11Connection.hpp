// One xcb connection shared by the X11 parts: atoms, root event selection, and event delivery.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qorl::x11 {

// Events are delivered to subscribers only from dispatchEvents(), never in the middle of another
// part's work: whatever is read while a part waits for a reply or an event is held back and delivered
// afterwards, and a wake-up descriptor makes the run loop come back for it.
class X11Connection {
public:
    using EventHandler = std::function<void(const xcb_generic_event_t&)>;

    // Connects to `displayName` (nullptr: $DISPLAY); nothing when no server answers.
    static std::unique_ptr<X11Connection> open(const char* displayName = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const noexcept { return connection_; }
    const xcb_screen_t& screen() const noexcept { return *screen_; }
    xcb_window_t root() const noexcept { return screen_->root; }

    // False once the connection is broken (server gone, or a protocol failure).
    bool healthy() const noexcept;

    // The atom of `name`, interned on first use and cached for the life of the connection.
    xcb_atom_t atom(std::string_view name);
    // Interns every name not yet cached in one round trip.
    void internAtoms(std::initializer_list<std::string_view> names);

    // Adds to the events selected on the root window; every part's selection is kept.
    void selectRootEvents(std::uint32_t eventMask);

    // Calls `handler` for every event delivered by dispatchEvents(), until the subscription ends.
    [[nodiscard]] std::unique_ptr<Subscription> subscribe(EventHandler handler);

    // Calls `drained` each time dispatchEvents() has delivered everything there was: the moment to bring
    // up to date what a batch of events made stale, once for the whole batch.
    [[nodiscard]] std::unique_ptr<Subscription> afterEachBatch(std::function<void()> drained);

    // Calls `broken` once when the run-loop watch finds the connection broken.
    [[nodiscard]] std::unique_ptr<Subscription> onBroken(std::function<void()> broken);

    // Delivers the held-back events, then every event the server has sent, until none is left.
    // Does nothing when called from inside a delivery (the outer call goes on delivering).
    void dispatchEvents();

    // Reads events until `done` returns true for one (each read event is shown to `done` and held
    // back for dispatchEvents()) or until `deadline`. Returns whether `done` was satisfied.
    bool waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& done,
                      std::chrono::steady_clock::time_point deadline);

    // Holds back the events that xcb has already read from the socket (as a side effect of waiting
    // for a reply), and wakes the run loop for them. Call after a piece of work that waited for replies.
    void holdQueuedEvents();

    // Makes `loop` call dispatchEvents() whenever the server sends something or events were held back.
    // A broken connection's descriptor stays readable for ever: once the connection is found broken the
    // watch ends itself, so the loop does not spin, and tells the onBroken() subscribers once.
    [[nodiscard]] std::unique_ptr<RunLoopRegistration> watch(RunLoop& loop);

    // Counts the round trips that the parts report, for benchmarks and tests.
    void countRoundTrip() noexcept { ++roundTrips_; }
    std::uint64_t roundTrips() const noexcept { return roundTrips_; }

    int fileDescriptor() const noexcept;

private:
    X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, int wakeFd);
    void hold(xcb_generic_event_t* event);

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    int wakeFd_;
    std::uint32_t rootEventMask_ = 0;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
    std::deque<xcb_generic_event_t*> held_;
    CallbackList<xcb_generic_event_t> handlers_;
    CallbackList<> drained_;
    CallbackList<> broken_;
    bool dispatching_ = false;
    std::uint64_t roundTrips_ = 0;
};

}  // namespace qorl::x11
