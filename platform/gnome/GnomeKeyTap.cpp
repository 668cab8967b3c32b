// The key tap on GNOME Shell: the listener's shortcuts grabbed as accelerators by the program's extension.
#include "platform/gnome/GnomeKeyTap.hpp"

#include "platform/gnome/GnomeKeys.hpp"
#include "platform/gnome/GnomeShell.hpp"
#include "platform/gnome/GnomeWindowSystem.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorl::gnome {
namespace {

class GnomeKeyTap final : public KeyTap {
public:
    GnomeKeyTap(GnomeShell& shell, GnomeWindowSystem& windows, KeyTapClient& client, std::function<void(const std::string&)> log)
        : shell_(shell), windows_(windows), client_(client), log_(std::move(log)) {
        pressed_ = shell_.onPressed([this](const std::string& accelerator, const std::string& context) { press(accelerator, context); });
        lost_ = shell_.onLost([this](const std::string& why) {
            lost_.reset();
            pressed_.reset();
            gone_ = true;
            client_.tapLost(why);
        });
    }

    ~GnomeKeyTap() override {
        if (!gone_) (void)shell_.setShortcuts({});
    }

    void enable() override {}
    void claimsChanged() override { grabOrLog(); }
    void retryUnavailable() override { grabOrLog(); }

    // Grabs what the client claims now; why not, when the extension did not answer.
    std::optional<std::string> grab() {
        if (gone_) return std::nullopt;
        bound_.clear();
        std::vector<std::string> accelerators;
        for (const ClaimedShortcut& claim : client_.claimedShortcuts()) {
            auto accelerator = gnomeAccelerator(claim.hotKey);
            if (!accelerator) {
                if (unnamable_.insert(std::string(claim.keys)).second) {
                    log_("qorl: the shortcut '" + std::string(claim.keys) + "' cannot be given to GNOME: " + accelerator.error());
                }
                continue;
            }
            // The first of two shortcuts with the same keys takes them, as it would a key press.
            if (!bound_.try_emplace(*accelerator, Bound{claim.hotKey, std::string(claim.keys)}).second) continue;
            accelerators.push_back(*accelerator);
        }
        const auto refused = shell_.setShortcuts(accelerators);
        if (!refused) return refused.error() + "; the shortcuts come back when it does";
        std::set<std::string> nowRefused;
        for (const std::string& accelerator : *refused) {
            const auto found = bound_.find(accelerator);
            if (found == bound_.end()) continue;
            nowRefused.insert(found->second.keys);
            client_.shortcutUnavailable(found->second.keys);
        }
        for (const std::string& keys : refused_) {
            if (!nowRefused.contains(keys)) client_.shortcutAvailable(keys);
        }
        refused_ = std::move(nowRefused);
        return std::nullopt;
    }

private:
    void grabOrLog() {
        if (auto problem = grab()) log_("qorl: " + *problem);
    }

    void press(const std::string& accelerator, const std::string& context) {
        const auto found = bound_.find(accelerator);
        if (found == bound_.end()) return;
        auto read = readContext(context);
        if (!read) {
            log_("qorl: the GNOME Shell extension reported a press that cannot be read: " + read.error());
            return;
        }
        windows_.beginPress(std::move(read).value());
        client_.handle(KeyTapEventType::keyDown, keyEventOf(found->second.hotKey));
        windows_.endPress();
    }

    struct Bound {
        ParsedHotKey hotKey;
        std::string keys;  // the shortcut's text in the config
    };

    GnomeShell& shell_;
    GnomeWindowSystem& windows_;
    KeyTapClient& client_;
    std::function<void(const std::string&)> log_;
    std::map<std::string, Bound> bound_;  // by accelerator
    std::set<std::string> refused_;       // shortcut texts reported unavailable
    std::set<std::string> unnamable_;     // shortcut texts reported once
    std::unique_ptr<Subscription> pressed_;
    std::unique_ptr<Subscription> lost_;
    bool gone_ = false;
};

}  // namespace

KeyTapFactory gnomeKeyTaps(GnomeShell& shell, GnomeWindowSystem& windows, std::function<void(const std::string&)> log) {
    return [&shell, &windows, log = std::move(log)](KeyTapClient& client) -> KeyTapMade {
        if (auto problem = shell.extensionProblem()) return unexpected(std::move(*problem));
        auto tap = std::make_unique<GnomeKeyTap>(shell, windows, client, log);
        if (auto problem = tap->grab()) return unexpected(std::move(*problem));
        return std::unique_ptr<KeyTap>(std::move(tap));
    };
}

}  // namespace qorl::gnome
