// The key tap on the program's X connection: its key grabber, fed by the connection's events, and loss of the display.
#include "platform/x11/X11KeyTap.hpp"

#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11KeyGrabber.hpp"

#include <memory>
#include <string>
#include <utility>

namespace qorl {
namespace {

class X11KeyTap final : public KeyTap {
public:
    static std::unique_ptr<KeyTap> open(x11::X11Connection& connection, KeyTapClient& client) {
        if (!connection.healthy()) return nullptr;
        auto grabber = X11KeyGrabber::create(connection.get(), connection.root(), client);
        if (!grabber) return nullptr;

        std::unique_ptr<X11KeyTap> tap(new X11KeyTap(connection, std::move(grabber)));
        X11KeyGrabber* events = tap->grabber_.get();
        tap->events_ = connection.subscribe([events](const xcb_generic_event_t& e) { events->handleEvent(e); });
        tap->broken_ = connection.onBroken([&client] { client.tapLost(std::string(x11NoKeyTap)); });
        // Whatever arrived while the grabs were made is delivered from the loop, not from inside this call.
        connection.holdQueuedEvents();
        return tap;
    }

    ~X11KeyTap() override {
        // Nothing reaches the grabber once it is gone; its grabs go with it.
        broken_.reset();
        events_.reset();
        grabber_.reset();
    }

    void enable() override {
        grabber_->enable();
        connection_.holdQueuedEvents();
    }

    void claimsChanged() override {
        grabber_->claimsChanged();
        // Events read while the grabber waited for replies would not make the descriptor readable again.
        connection_.holdQueuedEvents();
    }

    void retryUnavailable() override {
        grabber_->retryUnavailable();
        connection_.holdQueuedEvents();
    }

private:
    X11KeyTap(x11::X11Connection& connection, std::unique_ptr<X11KeyGrabber> grabber)
        : connection_(connection), grabber_(std::move(grabber)) {}

    x11::X11Connection& connection_;
    std::unique_ptr<X11KeyGrabber> grabber_;
    std::unique_ptr<Subscription> events_;
    std::unique_ptr<Subscription> broken_;
};

}  // namespace

KeyTapFactory x11KeyTapFactory(x11::X11Connection& connection) {
    return [&connection](KeyTapClient& client) -> KeyTapMade {
        if (auto tap = X11KeyTap::open(connection, client)) return tap;
        return unexpected(std::string(x11NoKeyTap));
    };
}

}  // namespace qorl
