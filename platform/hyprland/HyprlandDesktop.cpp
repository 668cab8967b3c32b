// The Hyprland desktop: requests on one socket, events and key presses on the other.
#include "platform/hyprland/HyprlandDesktop.hpp"

#include "config/JsonReader.hpp"
#include "platform/Subscription.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandKeyTap.hpp"
#include "platform/hyprland/HyprlandReplies.hpp"
#include "platform/hyprland/HyprlandRequest.hpp"
#include "platform/hyprland/HyprlandWindowSystem.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

namespace qorl::hyprland {
namespace {

const std::string kAgain = " The shortcuts do nothing until qorl-tray is started again with Hyprland running.";

class HyprlandDesktop final : public Desktop {
public:
    explicit HyprlandDesktop(const DesktopContext& context) : context_(context) {}

    void start(const std::string& signature) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0' || signature.empty()) {
            keyTaps_ = noKeyTaps("cannot find Hyprland's sockets: XDG_RUNTIME_DIR or HYPRLAND_INSTANCE_SIGNATURE is "
                                 "not set." + kAgain);
            return;
        }
        const std::filesystem::path folder = instanceFolder(runtime, signature);
        requests_.emplace(folder / ".socket.sock");
        const auto version = requests_->ask(versionRequest);
        if (!version) {
            keyTaps_ = noKeyTaps("cannot reach Hyprland through " + requests_->path().string() + ": " +
                                 version.error() + kAgain);
            return;
        }
        const auto document = JsonReader::read(*version);
        const auto number = document ? versionFrom(*document) : std::nullopt;
        if (number && *number < firstLuaVersion) {
            keyTaps_ = noKeyTaps("Hyprland " + versionText(*number) + " is too old for Quoril, which needs Hyprland " +
                                 versionText(firstLuaVersion) + " or later (its Lua config binds keys and moves "
                                 "windows for other programs).");
            return;
        }
        auto connected = HyprlandEvents::connect(folder / ".socket2.sock", context_.runLoop);
        if (!connected) {
            keyTaps_ = noKeyTaps("cannot follow Hyprland's events: " + connected.error() + kAgain);
            return;
        }
        events_ = std::move(connected).value();
        closed_ = events_->onClosed([this](const std::string&) {
            context_.writeLog("qorl: Hyprland has ended; quitting\n");
            if (context_.events.ended) context_.events.ended(0);
        });
        windowSystem_ = std::make_unique<HyprlandWindowSystem>(
            *requests_, *events_, context_.runLoop,
            [this](const std::string& sentence) { context_.writeLog("qorl: " + sentence + "\n"); });
        keyTaps_ = hyprlandKeyTapFactory(*requests_, *events_, context_.writeLog);
        description_ = "qorl: working with Hyprland " + (number ? versionText(*number) + " " : std::string()) +
                       "through its sockets in " + folder.string() + "\n";
    }

    WindowSystem* windowSystem() override { return windowSystem_.get(); }
    KeyTapFactory keyTaps() override { return keyTaps_; }
    std::string description() const override { return description_; }

private:
    DesktopContext context_;
    KeyTapFactory keyTaps_;
    std::string description_;
    std::optional<HyprlandRequestSocket> requests_;
    std::unique_ptr<HyprlandEvents> events_;
    std::unique_ptr<Subscription> closed_;
    std::unique_ptr<WindowSystem> windowSystem_;
};

}  // namespace

std::unique_ptr<Desktop> startHyprlandDesktop(const DesktopContext& context, const std::string& signature) {
    auto desktop = std::make_unique<HyprlandDesktop>(context);
    desktop->start(signature);
    return desktop;
}

}  // namespace qorl::hyprland
