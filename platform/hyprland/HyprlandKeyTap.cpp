// The key tap of a Hyprland session: Hyprland binds the shortcuts' keys and reports each press as an event.
#include "platform/hyprland/HyprlandKeyTap.hpp"

#include "common/TextElision.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandKeyNames.hpp"
#include "platform/hyprland/HyprlandRequest.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorl::hyprland {
namespace {

class HyprlandKeyTap final : public BindingKeyTap {
public:
    using Log = std::function<void(const std::string&)>;

    HyprlandKeyTap(const HyprlandRequestSocket& requests, HyprlandEvents& events, KeyTapClient& client, Log log)
        : requests_(requests), events_(events), client_(client), log_(std::move(log)) {}

    ~HyprlandKeyTap() override {
        watch_.reset();
        closed_.reset();
        if (!bound_.empty() && events_.isOpen()) ask(unbindAllRequest());
    }

    // Removes what a crashed run left and binds the claimed shortcuts; why not, when Hyprland does not answer.
    std::optional<std::string> start() {
        if (!events_.isOpen()) return closedSocket("it is closed");
        const auto removed = requests_.ask(unbindAllRequest());
        if (!removed) {
            return "Hyprland does not answer on its socket, so no shortcut is bound yet: " + removed.error() +
                   " The shortcuts come back when it answers.";
        }
        if (*removed != "ok") {
            return "Hyprland does not take key bindings from Quoril (" + unicode::logQuote(*removed) +
                   "): it needs Hyprland 0.55 or later with its Lua config.";
        }
        watch_ = events_.onEvent([this](const HyprlandEvent& event) { observe(event); });
        closed_ = events_.onClosed([this](const std::string& reason) {
            bound_.clear();
            client_.tapLost(closedSocket(reason));
        });
        apply();
        return std::nullopt;
    }

private:
    static std::string closedSocket(const std::string& reason) {
        return "Hyprland's event socket is closed, so no shortcut is bound: " + reason +
               " Start qorl-tray again with Hyprland running.";
    }

    struct Wanted {
        ParsedHotKey hotKey;
        std::string keys;  // the shortcut's own text
    };

    // The reply's text when Hyprland answered with anything but "ok".
    std::optional<std::string> ask(const std::string& request) {
        const auto reply = requests_.ask(request);
        if (reply && *reply == "ok") return std::nullopt;
        return reply ? unicode::logQuote(*reply) : reply.error();
    }

    // Binds what the client claims now and unbinds what it no longer does.
    void apply() override {
        std::map<std::string, Wanted> wanted;
        for (const ClaimedShortcut& claim : client_.claimedShortcuts()) {
            auto keys = bindKeys(claim.hotKey);
            if (!keys) {
                if (unnamable_.insert(std::string(claim.keys)).second && log_) {
                    log_("qorl: the shortcut '" + unicode::logQuote(claim.keys) + "' cannot be bound on Hyprland: " +
                         keys.error() + "\n");
                }
                continue;
            }
            // The first of two shortcuts with the same keys takes them, as it would a key press.
            wanted.try_emplace(std::move(keys).value(), Wanted{claim.hotKey, std::string(claim.keys)});
        }
        for (auto it = bound_.begin(); it != bound_.end();) {
            if (wanted.contains(*it)) {
                ++it;
                continue;
            }
            if (auto problem = ask(unbindRequest(*it)); problem && log_) {
                log_("qorl: Hyprland did not remove the key binding of " + unicode::logQuote(*it) + ": " + *problem + "\n");
            }
            it = bound_.erase(it);
        }
        for (const auto& [keys, shortcut] : wanted) {
            if (bound_.contains(keys)) continue;
            if (auto problem = ask(bindRequest(keys))) {
                if (refused_.insert(shortcut.keys).second && log_) {
                    log_("qorl: Hyprland did not bind " + unicode::logQuote(keys) + ": " + *problem + "\n");
                }
                client_.shortcutUnavailable(shortcut.keys);
                continue;
            }
            bound_.insert(keys);
            if (refused_.erase(shortcut.keys) > 0) client_.shortcutAvailable(shortcut.keys);
        }
        wanted_ = std::move(wanted);
    }

    void observe(const HyprlandEvent& event) {
        if (event.name == "configreloaded") {
            // The reload removed every bind made at run time, and the table that held them.
            bound_.clear();
            apply();
            return;
        }
        if (event.name != "custom" || !event.data.starts_with(bindingEventMarker)) return;
        const auto found = wanted_.find(event.data.substr(bindingEventMarker.size()));
        if (found == wanted_.end() || !bound_.contains(found->first)) return;
        client_.handle(KeyTapEventType::keyDown, keyEventOf(found->second.hotKey));
    }

    const HyprlandRequestSocket& requests_;
    HyprlandEvents& events_;
    KeyTapClient& client_;
    Log log_;
    // By the keys as Hyprland names them.
    std::map<std::string, Wanted> wanted_;
    std::set<std::string> bound_;
    std::set<std::string> refused_;    // shortcut texts, reported unavailable
    std::set<std::string> unnamable_;  // shortcut texts, reported once
    std::unique_ptr<Subscription> watch_;
    std::unique_ptr<Subscription> closed_;
};

}  // namespace

KeyTapFactory hyprlandKeyTapFactory(const HyprlandRequestSocket& requests, HyprlandEvents& events,
                                    std::function<void(const std::string&)> log) {
    return [&requests, &events, log = std::move(log)](KeyTapClient& tapClient) -> KeyTapMade {
        auto tap = std::make_unique<HyprlandKeyTap>(requests, events, tapClient, log);
        if (auto whyNot = tap->start()) return unexpected(std::move(*whyNot));
        return std::unique_ptr<KeyTap>(std::move(tap));
    };
}

}  // namespace qorl::hyprland
