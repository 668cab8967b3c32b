// A connection, its key grabber and the run-loop watch that feeds the grabber.
#include "platform/x11/X11KeyTap.hpp"

#include "platform/x11/X11KeyGrabber.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace qorl {
namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

class X11KeyTap final : public KeyTap {
public:
    static std::unique_ptr<KeyTap> open(RunLoop& runLoop, KeyTapClient& client, const std::string& displayName) {
        int screenNumber = 0;
        std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
            xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
        if (xcb_connection_has_error(connection.get())) return nullptr;
        const xcb_screen_t* screen = screenOf(connection.get(), screenNumber);
        if (!screen) return nullptr;
        auto grabber = X11KeyGrabber::create(connection.get(), screen->root, client);
        if (!grabber) return nullptr;

        std::unique_ptr<X11KeyTap> tap(new X11KeyTap(client, std::move(connection), std::move(grabber)));
        tap->watch_ = runLoop.watchReadable(xcb_get_file_descriptor(tap->connection_.get()),
                                            [raw = tap.get()] { raw->readEvents(); });
        return tap;
    }

    ~X11KeyTap() override {
        // The grabs go before the connection that holds them.
        watch_.reset();
        grabber_.reset();
    }

    void enable() override {
        grabber_->enable();
        dispatchQueued();
    }

    void claimsChanged() override {
        grabber_->claimsChanged();
        dispatchQueued();
    }

private:
    X11KeyTap(KeyTapClient& client, std::unique_ptr<xcb_connection_t, ConnectionCloser> connection,
              std::unique_ptr<X11KeyGrabber> grabber)
        : client_(client), connection_(std::move(connection)), grabber_(std::move(grabber)) {}

    static const xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (; it.rem > 0; --number, xcb_screen_next(&it)) {
            if (number == 0) return it.data;
        }
        return nullptr;
    }

    void readEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.get())) dispatch(event);
        if (xcb_connection_has_error(connection_.get())) {
            // The descriptor stays readable on a dead connection: stop watching it before anything else.
            watch_.reset();
            client_.tapLost();
        }
    }

    // Events that arrived while the grabber waited for replies sit in the connection's queue and would not
    // make the descriptor readable again.
    void dispatchQueued() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_.get())) dispatch(event);
    }

    void dispatch(xcb_generic_event_t* event) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        grabber_->handleEvent(*owned);
    }

    KeyTapClient& client_;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection_;
    std::unique_ptr<X11KeyGrabber> grabber_;
    std::unique_ptr<RunLoopRegistration> watch_;
};

}  // namespace

KeyTapFactory x11KeyTapFactory(RunLoop& runLoop, std::string displayName) {
    return [&runLoop, displayName = std::move(displayName)](KeyTapClient& client) {
        return X11KeyTap::open(runLoop, client, displayName);
    };
}

}  // namespace qorl
