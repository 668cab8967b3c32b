// The key tap of a Wayfire session: Wayfire binds the shortcuts' keys for this client and reports each press.
#include "platform/wayfire/WayfireKeyTap.hpp"

#include "platform/wayfire/WayfireIpcClient.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

// Wayfire answers binding calls at once; the bound keeps a stuck compositor from holding the program.
constexpr std::chrono::milliseconds kBindTimeout = 1000ms;

constexpr const char* kRegister = "command/register-binding";
constexpr const char* kUnregister = "command/unregister-binding";

class WayfireKeyTap final : public BindingKeyTap {
public:
    using Log = std::function<void(const std::string&)>;

    WayfireKeyTap(WayfireIpcClient& ipc, KeyTapClient& client, std::shared_ptr<const WayfireKeymap> keymap, Log log)
        : ipc_(ipc), client_(client), keymap_(std::move(keymap)), log_(std::move(log)) {}

    ~WayfireKeyTap() override {
        events_.reset();
        closed_.reset();
        if (!ipc_.isOpen()) return;
        for (const auto& [text, bound] : bound_) unregister(bound.id);
    }

    // Binds the claimed shortcuts; why not, when the command plugin is off or Wayfire does not answer.
    std::optional<std::string> start() {
        // Asking for an id that was never given answers "ok" where the plugin is on: a call with no effect.
        if (auto probe = ipc_.call(kUnregister, {{"binding-id", 0}}, kBindTimeout); !probe) {
            if (!ipc_.isOpen()) return closedSocket(probe.error().sentence);
            if (probe.error().kind == CallError::Kind::noSuchMethod) return pluginOff();
            return "Wayfire does not answer on its socket, so no shortcut is bound yet: " +
                   describe(kUnregister, probe.error()) + " The shortcuts come back when it answers.";
        }
        events_ = ipc_.onEvent([this](const nlohmann::json& event) { observe(event); });
        closed_ = ipc_.onClosed([this](const std::string& reason) {
            bound_.clear();
            client_.tapLost(closedSocket(reason));
        });
        apply();
        return std::nullopt;
    }

private:
    static std::string closedSocket(const std::string& reason) {
        return "the connection to Wayfire's socket is closed, so no shortcut is bound: " + reason +
               " Start qorl-tray again with Wayfire running.";
    }

    static std::string pluginOff() {
        return "Wayfire's command plugin is off, so no shortcut is bound: add command to the plugins line of "
               "the [core] section of wayfire.ini (Wayfire reloads the file by itself).";
    }

    struct Bound {
        std::uint64_t id = 0;
        ParsedHotKey hotKey;
    };
    struct Wanted {
        ParsedHotKey hotKey;
        std::string keys;  // the shortcut's own text
    };

    void unregister(std::uint64_t id) {
        if (auto done = ipc_.call(kUnregister, {{"binding-id", id}}, kBindTimeout); !done && log_) {
            log_("qorl: Wayfire did not remove a key binding: " + describe(kUnregister, done.error()) + "\n");
        }
    }

    // Registers what the client claims now and unregisters what it no longer does.
    void apply() override {
        std::map<std::string, Wanted> wanted;
        for (const ClaimedShortcut& claim : client_.claimedShortcuts()) {
            auto text = wayfireBinding(claim.hotKey, *keymap_);
            if (!text) {
                if (unnamable_.insert(std::string(claim.keys)).second && log_) {
                    log_("qorl: the shortcut '" + std::string(claim.keys) + "' cannot be bound on Wayfire: " +
                         text.error() + "\n");
                }
                continue;
            }
            // The first of two shortcuts with the same keys takes them, as it would a key press.
            wanted.try_emplace(std::move(text).value(), Wanted{claim.hotKey, std::string(claim.keys)});
        }
        for (auto it = bound_.begin(); it != bound_.end();) {
            if (wanted.contains(it->first) || !ipc_.isOpen()) {
                ++it;
                continue;
            }
            unregister(it->second.id);
            it = bound_.erase(it);
        }
        for (const auto& [text, shortcut] : wanted) {
            if (bound_.contains(text) || !ipc_.isOpen()) continue;
            auto made = ipc_.call(kRegister, {{"binding", text}}, kBindTimeout);
            const auto id = made && made->is_object() && made->contains("binding-id") &&
                                    (*made)["binding-id"].is_number_unsigned()
                                ? std::optional<std::uint64_t>((*made)["binding-id"].get<std::uint64_t>())
                                : std::nullopt;
            if (id) {
                bound_[text] = Bound{*id, shortcut.hotKey};
                if (refused_.erase(shortcut.keys) > 0) client_.shortcutAvailable(shortcut.keys);
                continue;
            }
            if (!made && made.error().kind == CallError::Kind::failed) {
                if (log_) log_("qorl: Wayfire did not take a key binding: " + made.error().sentence + "\n");
                continue;
            }
            if (refused_.insert(shortcut.keys).second) client_.shortcutUnavailable(shortcut.keys);
        }
    }

    void observe(const nlohmann::json& event) {
        if (event.value("event", "") != "command-binding") return;
        const auto id = event.find("binding-id");
        if (id == event.end() || !id->is_number_unsigned()) return;
        for (const auto& [text, bound] : bound_) {
            if (bound.id != id->get<std::uint64_t>()) continue;
            client_.handle(KeyTapEventType::keyDown, keyEventOf(bound.hotKey));
            return;
        }
    }

    WayfireIpcClient& ipc_;
    KeyTapClient& client_;
    std::shared_ptr<const WayfireKeymap> keymap_;
    Log log_;
    std::map<std::string, Bound> bound_;  // by Wayfire's binding text
    std::set<std::string> refused_;       // shortcut texts, reported unavailable
    std::set<std::string> unnamable_;     // shortcut texts, logged once
    std::unique_ptr<Subscription> events_;
    std::unique_ptr<Subscription> closed_;
};

}  // namespace

KeyTapFactory wayfireKeyTapFactory(WayfireIpcClient& client, std::shared_ptr<const WayfireKeymap> keymap,
                                   std::function<void(const std::string&)> log) {
    return [&client, keymap = std::move(keymap), log = std::move(log)](KeyTapClient& tapClient) -> KeyTapMade {
        auto tap = std::make_unique<WayfireKeyTap>(client, tapClient, keymap, log);
        if (auto whyNot = tap->start()) return unexpected(std::move(*whyNot));
        return std::unique_ptr<KeyTap>(std::move(tap));
    };
}

}  // namespace qorl::wayfire
