// The Wayfire desktop: its IPC socket found and watched, the window system and key taps on it, its end.
#include "platform/wayfire/WayfireDesktop.hpp"

#include "common/TextElision.hpp"
#include "platform/linux/EntryWatch.hpp"
#include "platform/wayfire/WayfireIpcClient.hpp"
#include "platform/wayfire/WayfireKeyNames.hpp"
#include "platform/wayfire/WayfireKeyTap.hpp"
#include "platform/wayfire/WayfireWindowSystem.hpp"

#include <chrono>
#include <utility>
#include <vector>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kProbeTimeout = 1000ms;
// Wayfire loads plugins added to its ini without a sign on the socket: how often a socket without them is asked again.
constexpr std::chrono::milliseconds kPluginRetry = 2000ms;

// One call of each plugin the program needs, each without effect.
struct Probe {
    const char* plugin;
    const char* method;
    const char* data;
};
constexpr Probe kProbes[] = {
    {"ipc-rules", "window-rules/list-outputs", "{}"},
    {"command", "command/unregister-binding", R"({"binding-id":0})"},
};

std::string pluginsLine(const std::string& missing) {
    return "qorl: Wayfire's " + missing +
           " off, so Quoril can neither take shortcuts nor move windows yet; put `plugins = ... ipc ipc-rules "
           "command` (adding them to the plugins you have) under [core] in wayfire.ini, and Wayfire reloads the "
           "file by itself\n";
}

// The keyboard layout Wayfire was given, so that a character is bound on the key that types it.
KeymapNames keymapNamesOf(WayfireIpcClient& client) {
    KeymapNames names;
    const std::pair<const char*, std::string*> options[] = {
        {"input/xkb_rules", &names.rules},   {"input/xkb_model", &names.model},
        {"input/xkb_layout", &names.layout}, {"input/xkb_variant", &names.variant},
        {"input/xkb_options", &names.options},
    };
    for (const auto& [option, field] : options) {
        auto reply = client.call("wayfire/get-config-option", {{"option", option}}, kProbeTimeout);
        if (reply && reply->is_object() && reply->contains("value") && (*reply)["value"].is_string()) {
            *field = (*reply)["value"].get<std::string>();
        }
    }
    return names;
}

// `f`, doing nothing once `owner` has gone.
template <typename F>
auto whileAlive(const std::shared_ptr<int>& owner, F f) {
    return [alive = std::weak_ptr<int>(owner), f = std::move(f)](const auto&... arguments) {
        if (alive.lock()) f(arguments...);
    };
}

class WayfireDesktop final : public Desktop {
public:
    WayfireDesktop(const DesktopContext& context, std::filesystem::path socket)
        : runLoop_(context.runLoop), writeLog_(context.writeLog), events_(context.events), socket_(std::move(socket)) {}

    ~WayfireDesktop() override {
        // The parts on the connection go before it.
        lifetime_.reset();
        windowSystem_.reset();
        closed_.reset();
        client_.reset();
    }

    // Connects now; with no socket or no plugins, says so once and waits for them.
    void start() {
        if (tryConnect()) return;
        entryWatch_ = watchForEntry(runLoop_, socket_, whileAlive(lifetime_, [this] { retry(); }));
        retryTimer_ = runLoop_.repeatEvery(kPluginRetry, whileAlive(lifetime_, [this] { retry(); }));
    }

    WindowSystem* windowSystem() override { return windowSystem_.get(); }

    // Asks for the socket as it is at each attempt: the listener keeps the factory, and tries it again once the
    // plugins have come.
    KeyTapFactory keyTaps() override {
        return [this, alive = std::weak_ptr<int>(lifetime_)](KeyTapClient& tapClient) -> KeyTapMade {
            if (!alive.lock()) return unexpected(std::string("the connection to Wayfire has been closed."));
            if (!client_ || !keymap_) return unexpected(whyNoKeys_);
            return wayfireKeyTapFactory(*client_, keymap_, writeLog_)(tapClient);
        };
    }

    std::string description() const override {
        if (!client_) return {};
        return "qorl: working with Wayfire through its socket " + unicode::logQuote(socket_.string()) + "\n";
    }

private:
    void log(const std::string& line) {
        if (writeLog_) writeLog_(line);
    }

    void retry() {
        if (client_ || !tryConnect()) return;
        entryWatch_.reset();
        retryTimer_.reset();
        log(description());
        if (events_.windowSystemArrived) events_.windowSystemArrived();
        if (events_.keysAvailable) events_.keysAvailable();
    }

    // Whether the socket answers with every plugin on; the first failure of a kind is logged once.
    bool tryConnect() {
        std::error_code error;
        if (!std::filesystem::exists(socket_, error)) return waiting("ipc plugin is", "no socket at " + socket_.string());
        auto connected = WayfireIpcClient::connect(socket_.string(), runLoop_);
        if (!connected) return waiting("ipc plugin is", connected.error());
        std::unique_ptr<WayfireIpcClient> client = std::move(connected).value();
        std::vector<std::string> missing;
        for (const Probe& probe : kProbes) {
            auto reply = client->call(probe.method, nlohmann::json::parse(probe.data), kProbeTimeout);
            if (reply) continue;
            if (reply.error().kind != CallError::Kind::noSuchMethod) {
                return waiting("socket does not answer, or is", describe(probe.method, reply.error()));
            }
            missing.push_back(probe.plugin);
        }
        if (!missing.empty()) {
            const std::string plugins = missing.size() == 1 ? missing[0] + " plugin is"
                                                            : missing[0] + " and " + missing[1] + " plugins are";
            return waiting(plugins, "");
        }
        auto keymap = WayfireKeymap::make(keymapNamesOf(*client));
        if (!keymap) {
            whyNoKeys_ = "no key of Wayfire's keyboard layout can be found, so no shortcut is bound: " + keymap.error();
        } else {
            keymap_ = std::make_shared<const WayfireKeymap>(std::move(keymap).value());
        }
        client_ = std::move(client);
        closed_ = client_->onClosed(whileAlive(lifetime_, [this](const std::string&) {
            log("qorl: Wayfire has ended; quitting\n");
            if (events_.ended) events_.ended(0);
        }));
        windowSystem_ = std::make_unique<WayfireWindowSystem>(
            *client_, runLoop_, [this](const std::string& sentence) { log("qorl: " + sentence + "\n"); });
        return true;
    }

    bool waiting(const std::string& what, const std::string& detail) {
        whyNoKeys_ = "Wayfire's " + what + " off, so no shortcut is bound" +
                     (detail.empty() ? std::string() : " (" + detail + ")") +
                     "; they come once wayfire.ini loads ipc, ipc-rules and command.";
        if (!toldWhy_) {
            toldWhy_ = true;
            log(pluginsLine(what));
        }
        return false;
    }

    RunLoop& runLoop_;
    std::function<void(const std::string&)> writeLog_;
    DesktopEvents events_;
    std::filesystem::path socket_;
    std::unique_ptr<WayfireIpcClient> client_;
    std::shared_ptr<const WayfireKeymap> keymap_;
    std::unique_ptr<WayfireWindowSystem> windowSystem_;
    std::unique_ptr<Subscription> closed_;
    std::unique_ptr<RunLoopRegistration> entryWatch_;
    std::unique_ptr<RunLoopRegistration> retryTimer_;
    std::string whyNoKeys_ = "Wayfire's socket has not answered yet, so no shortcut is bound.";
    bool toldWhy_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace

std::optional<std::filesystem::path> wayfireSocketPath(
    const std::function<std::optional<std::string>(std::string_view name)>& environment) {
    if (auto socket = environment("WAYFIRE_SOCKET"); socket && !socket->empty()) return std::filesystem::path(*socket);
    const auto runtime = environment("XDG_RUNTIME_DIR");
    const auto display = environment("WAYLAND_DISPLAY");
    if (!runtime || runtime->empty() || !display || display->empty()) return std::nullopt;
    return std::filesystem::path(*runtime) / ("wayfire-" + *display + "-.socket");
}

std::unique_ptr<Desktop> startWayfireDesktop(const DesktopContext& context, const std::filesystem::path& socket) {
    auto desktop = std::make_unique<WayfireDesktop>(context, socket);
    desktop->start();
    return desktop;
}

}  // namespace qorl::wayfire
