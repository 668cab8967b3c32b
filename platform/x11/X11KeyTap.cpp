// A connection of the key tap's own, its key grabber, and the run-loop watch that feeds the grabber.
#include "platform/x11/X11KeyTap.hpp"

#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11KeyGrabber.hpp"

#include <utility>

namespace qorl {
namespace {

class X11KeyTap final : public KeyTap {
public:
    static std::unique_ptr<KeyTap> open(RunLoop& runLoop, KeyTapClient& client, const std::string& displayName) {
        auto connection = x11::X11Connection::open(displayName.empty() ? nullptr : displayName.c_str());
        if (!connection) return nullptr;
        auto grabber = X11KeyGrabber::create(connection->get(), connection->root(), client);
        if (!grabber) return nullptr;

        std::unique_ptr<X11KeyTap> tap(new X11KeyTap(std::move(connection), std::move(grabber)));
        X11KeyGrabber* events = tap->grabber_.get();
        tap->subscription_ = tap->connection_->subscribe([events](const xcb_generic_event_t& e) { events->handleEvent(e); });
        tap->watch_ = tap->connection_->watch(runLoop, [&client] { client.tapLost(); });
        // Whatever arrived while the grabs were made is delivered from the loop, not from inside this call.
        tap->connection_->holdQueuedEvents();
        return tap;
    }

    ~X11KeyTap() override {
        // The grabs go before the connection that holds them.
        watch_.reset();
        subscription_.reset();
        grabber_.reset();
    }

    void enable() override {
        grabber_->enable();
        connection_->holdQueuedEvents();
    }

    void claimsChanged() override {
        grabber_->claimsChanged();
        // Events read while the grabber waited for replies would not make the descriptor readable again.
        connection_->holdQueuedEvents();
    }

private:
    X11KeyTap(std::unique_ptr<x11::X11Connection> connection, std::unique_ptr<X11KeyGrabber> grabber)
        : connection_(std::move(connection)), grabber_(std::move(grabber)) {}

    std::unique_ptr<x11::X11Connection> connection_;
    std::unique_ptr<X11KeyGrabber> grabber_;
    std::unique_ptr<Subscription> subscription_;
    std::unique_ptr<RunLoopRegistration> watch_;
};

}  // namespace

KeyTapFactory x11KeyTapFactory(RunLoop& runLoop, std::string displayName) {
    return [&runLoop, displayName = std::move(displayName)](KeyTapClient& client) {
        return X11KeyTap::open(runLoop, client, displayName);
    };
}

}  // namespace qorl
