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

        std::unique_ptr<X11KeyTap> tap(new X11KeyTap(client, std::move(connection), std::move(grabber)));
        X11KeyTap* raw = tap.get();
        tap->subscription_ = tap->connection_->subscribe([raw](const xcb_generic_event_t& e) { raw->grabber_->handleEvent(e); });
        tap->watch_ = runLoop.watchReadable(tap->connection_->fileDescriptor(), [raw] { raw->readEvents(); });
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
        connection_->dispatchEvents();
    }

    void claimsChanged() override {
        grabber_->claimsChanged();
        // Events that came in while the grabber waited for replies are already read from the socket and
        // would not make the descriptor readable again.
        connection_->dispatchEvents();
    }

private:
    X11KeyTap(KeyTapClient& client, std::unique_ptr<x11::X11Connection> connection,
              std::unique_ptr<X11KeyGrabber> grabber)
        : client_(client), connection_(std::move(connection)), grabber_(std::move(grabber)) {}

    void readEvents() {
        connection_->dispatchEvents();
        if (!connection_->healthy()) {
            // A dead connection's descriptor stays readable: stop watching it before anything else.
            watch_.reset();
            client_.tapLost();
        }
    }

    KeyTapClient& client_;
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
