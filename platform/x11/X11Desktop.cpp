// The X11 desktop: one display connection, its key grabs, and the windows moved the EWMH way or through i3.
#include "platform/x11/X11Desktop.hpp"

#include "platform/Subscription.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/SwayWindowSystem.hpp"
#include "platform/x11/I3SocketPath.hpp"
#include "platform/x11/X11Activation.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11KeyTap.hpp"
#include "platform/x11/X11WindowSystem.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace qorl::x11 {
namespace {

std::string displayName() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr ? display : "";
}

class X11Desktop final : public Desktop {
public:
    explicit X11Desktop(const DesktopContext& context) : context_(context) {}

    void start() {
        // One connection for the key grabs and the window actions, so that a key press and the window events
        // before it arrive in the server's order.
        connection_ = X11Connection::open();
        if (!connection_) return;
        connectionWatch_ = connection_->watch(context_.runLoop);
        // Subscribed before the key tap, so that the listener is gone before it would report a tap that
        // cannot be made again.
        connectionLost_ = connection_->onBroken([this] {
            context_.writeLog("qorl: the connection to the X display was lost; quitting\n");
            if (context_.events.ended) context_.events.ended(1);
        });
        keyTaps_ = x11KeyTapFactory(*connection_);
        // A launch with startup notification waits for a window this program never shows: it is over now.
        if (const char* startupId = std::getenv("DESKTOP_STARTUP_ID"); startupId != nullptr && *startupId != '\0') {
            endLaunchFeedback(*connection_, connection_->root(), startupId);
        }

        // i3 leaves tiled windows where its layout puts them, whatever EWMH asks: there the windows move
        // through its IPC, and the keys stay X11 grabs.
        auto i3Socket = i3SocketPath(*connection_);
        if (!i3Socket) {
            const char* named = std::getenv("I3SOCK");
            if (named != nullptr && *named != '\0' && std::filesystem::exists(named)) i3Socket = named;
        }
        if (i3Socket && connectToI3(*i3Socket, false)) {
            description_ = "qorl: working with the X11 display " + displayName() + ", moving windows through i3's socket " +
                           *i3Socket + "\n";
            return;
        }
        description_ = "qorl: working with the X11 display " + displayName() + "\n";
        windowSystem_ = std::make_unique<X11WindowSystem>(*connection_, context_.runLoop);
    }

    WindowSystem* windowSystem() override { return windowSystem_.get(); }
    KeyTapFactory keyTaps() override { return keyTaps_; }
    std::string description() const override { return description_; }
    void activateForLaunch(std::uint64_t ownWindow, const std::string& startupId) override {
        if (connection_) x11::activateForLaunch(*connection_, static_cast<xcb_window_t>(ownWindow), startupId);
    }

private:
    // Window actions through i3's IPC socket; false, with the reason written, when it cannot be reached.
    bool connectToI3(const std::string& socketPath, bool replacing) {
        auto connected = sway::I3IpcClient::connect(socketPath, context_.runLoop);
        if (!connected) {
            context_.writeLog("qorl: cannot reach i3 through " + socketPath + ": " + connected.error() +
                              "; moving windows the X11 way, which i3 ignores for tiled windows\n");
            return false;
        }
        if (replacing && context_.events.windowSystemLeaving) context_.events.windowSystemLeaving();
        windowSystem_.reset();
        ipcClosed_.reset();
        ipc_ = std::move(connected).value();
        // i3 closes its socket when it restarts in place, keeping its windows: the desktop connects again.
        ipcClosed_ = ipc_->onClosed([this, socketPath](const std::string&) {
            context_.writeLog("qorl: i3's socket closed; connecting again\n");
            reconnect_ = context_.runLoop.repeatEvery(std::chrono::seconds(1), [this, socketPath] {
                if (!std::filesystem::exists(socketPath) || !connectToI3(socketPath, true)) return;
                reconnect_.reset();
                context_.writeLog("qorl: connected to i3 again\n");
            });
        });
        windowSystem_ = std::make_unique<sway::SwayWindowSystem>(
            *ipc_, context_.runLoop, [this](const std::string& sentence) { context_.writeLog("qorl: " + sentence + "\n"); },
            sway::Dialect::i3);
        if (replacing && context_.events.windowSystemArrived) context_.events.windowSystemArrived();
        return true;
    }

    DesktopContext context_;
    // Until a connection makes its own: what no display connection means.
    KeyTapFactory keyTaps_ = noKeyTaps(std::string(x11NoKeyTap));
    std::string description_;
    // Declared in the order of creation, so that each part goes before what it uses.
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<RunLoopRegistration> connectionWatch_;
    std::unique_ptr<Subscription> connectionLost_;
    std::unique_ptr<sway::I3IpcClient> ipc_;
    std::unique_ptr<Subscription> ipcClosed_;
    std::unique_ptr<RunLoopRegistration> reconnect_;
    std::unique_ptr<WindowSystem> windowSystem_;
};

}  // namespace

std::unique_ptr<Desktop> startX11Desktop(const DesktopContext& context) {
    auto desktop = std::make_unique<X11Desktop>(context);
    desktop->start();
    return desktop;
}

}  // namespace qorl::x11
