// One xcb connection shared by the X11 parts: atoms, root event selection, and event delivery.
#include "platform/x11/X11Connection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace qorl::x11 {

namespace {

// Puts both watches under one handle: destroying it ends them together, while watch() can also
// drop them early, when the connection breaks.
class Registrations final : public RunLoopRegistration {
public:
    std::unique_ptr<RunLoopRegistration> connection;
    std::unique_ptr<RunLoopRegistration> wake;
};

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(const char* displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    // xcb_connect returns a connection object even on failure, so the error has to be asked for
    // and the object still released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    // Events in held_ have already left the socket, so the socket would not wake the run loop for
    // them; this descriptor does. It is non-blocking because dispatchEvents reads it without
    // knowing whether it was signalled.
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (it.rem == 0 || wakeFd < 0) {
        if (wakeFd >= 0) close(wakeFd);
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Connection>(new X11Connection(connection, it.data, wakeFd));
}

X11Connection::X11Connection(xcb_connection_t* connection, xcb_screen_t* screen, int wakeFd)
    : connection_(connection), screen_(screen), wakeFd_(wakeFd) {}

X11Connection::~X11Connection() {
    for (xcb_generic_event_t* event : held_) std::free(event);
    close(wakeFd_);
    xcb_disconnect(connection_);
}

bool X11Connection::healthy() const noexcept { return xcb_connection_has_error(connection_) == 0; }

int X11Connection::fileDescriptor() const noexcept { return xcb_get_file_descriptor(connection_); }

xcb_atom_t X11Connection::atom(std::string_view name) {
    if (auto it = atoms_.find(std::string(name)); it != atoms_.end()) return it->second;
    internAtoms({name});
    auto it = atoms_.find(std::string(name));
    return it == atoms_.end() ? xcb_atom_t{XCB_ATOM_NONE} : it->second;
}

// All requests go out before the first reply is awaited, so several unknown names cost one round
// trip instead of one each.
void X11Connection::internAtoms(std::initializer_list<std::string_view> names) {
    std::vector<std::pair<std::string, xcb_intern_atom_cookie_t>> pending;
    for (std::string_view name : names) {
        if (atoms_.contains(std::string(name))) continue;
        pending.emplace_back(std::string(name),
                             xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    }
    if (pending.empty()) return;
    countRoundTrip();
    for (auto& [name, cookie] : pending) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
        if (reply == nullptr) continue;  // not cached: asked again next time
        atoms_.emplace(std::move(name), reply->atom);
        std::free(reply);
    }
}

// The server replaces this client's whole mask for the window, so the union of all masks asked for
// so far is sent; sending only the new bits would end the earlier selections.
void X11Connection::selectRootEvents(std::uint32_t eventMask) {
    if ((rootEventMask_ | eventMask) == rootEventMask_) return;
    rootEventMask_ |= eventMask;
    xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &rootEventMask_);
    xcb_flush(connection_);
}

std::unique_ptr<Subscription> X11Connection::subscribe(EventHandler handler) {
    return handlers_.add(std::move(handler));
}

std::unique_ptr<Subscription> X11Connection::afterEachBatch(std::function<void()> drained) {
    return drained_.add(std::move(drained));
}

std::unique_ptr<Subscription> X11Connection::onBroken(std::function<void()> broken) {
    return broken_.add(std::move(broken));
}

void X11Connection::dispatchEvents() {
    // A handler that gets back here returns at once; the outer loop delivers whatever is left.
    if (dispatching_) return;
    dispatching_ = true;
    std::uint64_t count = 0;
    // Reading resets the counter; left set, it would keep the descriptor readable and the run loop
    // turning. Done before the loop, so that a hold() during delivery can signal again.
    [[maybe_unused]] ssize_t ignored = read(wakeFd_, &count, sizeof count);
    for (;;) {
        xcb_generic_event_t* event = nullptr;
        // Held events were read before anything still on the socket, so they go first to keep the
        // server's order. The queue is looked at anew each round, since a handler may hold more by
        // waiting.
        if (!held_.empty()) {
            event = held_.front();
            held_.pop_front();
        } else {
            event = xcb_poll_for_event(connection_);
        }
        if (event == nullptr) break;
        handlers_.call(*event);
        std::free(event);
    }
    if (healthy()) drained_.call();
    // Sends the requests that handlers and batch callbacks left in xcb's buffer before the run
    // loop goes back to waiting.
    xcb_flush(connection_);
    dispatching_ = false;
}

void X11Connection::hold(xcb_generic_event_t* event) {
    // One signal is enough for a whole queue, as dispatchEvents empties it in one go.
    if (held_.empty()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = write(wakeFd_, &one, sizeof one);
    }
    held_.push_back(event);
}

// Shows `done` each newly read event but consumes none: all are held for the handlers, the
// matching one included. Events held before the call are not shown to it.
bool X11Connection::waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& done,
                                 std::chrono::steady_clock::time_point deadline) {
    xcb_flush(connection_);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const bool satisfied = done(*event);
            hold(event);
            if (satisfied) return true;
        }
        if (!healthy()) return false;
        // Rounded up, so 0.4 ms left still waits 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd descriptor{fileDescriptor(), POLLIN, 0};
        // The result is not needed: after a timeout, a signal or new data alike, the loop looks at
        // events, health and deadline again.
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

// While waiting for a reply, xcb may read events into its own queue, after which the socket need
// not become readable for them. Call this after such a wait, so that held_ and its wake signal get
// them delivered. It does not read the socket itself.
void X11Connection::holdQueuedEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) hold(event);
}

std::unique_ptr<RunLoopRegistration> X11Connection::watch(RunLoop& loop) {
    auto registrations = std::make_unique<Registrations>();
    // Serves both descriptors. The raw pointer stays good when the returned handle is moved, since
    // the Registrations object itself stays in place; the connection must outlive that handle.
    auto serve = [this, watched = registrations.get()] {
        dispatchEvents();
        // An empty `connection` means the break has been dealt with, so the broken callbacks run
        // once per watch. Both watches are dropped first, as a closed socket stays readable and
        // would call this again and again.
        if (healthy() || !watched->connection) return;
        // This callback goes with the registrations: nothing of it is used after them.
        X11Connection* connection = this;
        watched->connection.reset();
        watched->wake.reset();
        connection->broken_.call();
    };
    registrations->connection = loop.watchReadable(fileDescriptor(), serve);
    registrations->wake = loop.watchReadable(wakeFd_, serve);
    return registrations;
}

}  // namespace qorl::x11
