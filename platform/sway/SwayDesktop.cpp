// The sway desktop: one IPC connection for the key bindings and the window actions.
#include "platform/sway/SwayDesktop.hpp"

#include "platform/PrivateFolders.hpp"
#include "platform/Subscription.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/SwayKeyTap.hpp"
#include "platform/sway/SwayWindowSystem.hpp"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace qorl::sway {
namespace {

class SwayDesktop final : public Desktop {
public:
    explicit SwayDesktop(const DesktopContext& context) : context_(context) {}

    void start(const std::string& socketPath) {
        auto connected = I3IpcClient::connect(socketPath, context_.runLoop);
        if (!connected) {
            keyTaps_ = noKeyTaps("cannot reach sway through " + socketPath + ": " + connected.error() +
                                 " The shortcuts do nothing until qorl-tray is started again with sway running.");
            return;
        }
        ipc_ = std::move(connected).value();
        ipcClosed_ = ipc_->onClosed([this](const std::string&) {
            context_.writeLog("qorl: sway has ended; quitting\n");
            if (context_.events.ended) context_.events.ended(0);
        });
        windowSystem_ = std::make_unique<SwayWindowSystem>(
            *ipc_, context_.runLoop, [this](const std::string& sentence) { context_.writeLog("qorl: " + sentence + "\n"); });
        // Noted where the session's other runtime files are, by sway instance: a new sway starts with none.
        // Only in a runtime folder nobody else can write to, since a new run unbinds what the note names.
        std::filesystem::path leftovers;
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            runtime != nullptr && *runtime != '\0' && isPrivateFolder(runtime)) {
            leftovers = std::filesystem::path(runtime) /
                        ("qorl-bindings-" + std::filesystem::path(socketPath).filename().string());
        }
        keyTaps_ = swayKeyTapFactory(*ipc_, leftovers, context_.writeLog);
        description_ = "qorl: working with sway through its socket " + socketPath + "\n";
    }

    WindowSystem* windowSystem() override { return windowSystem_.get(); }
    KeyTapFactory keyTaps() override { return keyTaps_; }
    std::string description() const override { return description_; }

private:
    DesktopContext context_;
    KeyTapFactory keyTaps_;
    std::string description_;
    std::unique_ptr<I3IpcClient> ipc_;
    std::unique_ptr<Subscription> ipcClosed_;
    std::unique_ptr<WindowSystem> windowSystem_;
};

}  // namespace

std::unique_ptr<Desktop> startSwayDesktop(const DesktopContext& context, const std::string& socketPath) {
    auto desktop = std::make_unique<SwayDesktop>(context);
    desktop->start(socketPath);
    return desktop;
}

}  // namespace qorl::sway
