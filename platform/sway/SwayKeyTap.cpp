// The key tap of a sway session: sway binds the shortcuts' keys and reports each press as an event.
#include "platform/sway/SwayKeyTap.hpp"

#include "platform/Files.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "platform/sway/I3IpcProtocol.hpp"
#include "platform/sway/SwayKeyNames.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

using namespace std::chrono_literals;

// sway answers binding commands at once; the bound keeps a stuck compositor from holding the program.
constexpr std::chrono::milliseconds kBindTimeout = 1000ms;
// A leftovers file is a few lines; anything longer is not ours.
constexpr std::uint64_t kLeftoversLimit = 64 * 1024;

// The program's bindings are made once for each of the four keyboard layout groups xkb allows, as
// "Group<n>+<keys>". sway holds a binding with a group apart from one without, so the program neither
// replaces nor removes a binding the user made for the same keys (sway prefers the group's binding while
// both exist, and the user's works again once the program's is gone), and `unbindsym` of a group's keys
// can only remove a binding made for that group, which users do not make. sway 1.7 cannot list its
// bindings or say what command one runs, so this is what keeps a stale or foreign line of a leftovers
// file from removing a binding of the user's own.
constexpr int kLayoutGroups = 4;

// The commands that bind or unbind the keys in every group: `prefix` before the keys, `suffix` after them.
void addForEveryGroup(std::vector<std::string>& commands, std::string_view prefix, const std::string& keys,
                      std::string_view suffix = {}) {
    for (int group = 1; group <= kLayoutGroups; ++group) {
        commands.push_back(std::string(prefix) + "Group" + std::to_string(group) + "+" + keys + std::string(suffix));
    }
}

// Key texts this program makes are modifier and keysym names joined by '+'; a line of a leftovers file
// that is anything else is not used in a command.
bool isBindingKeyText(std::string_view text) {
    return !text.empty() && text.size() <= 128 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+';
    });
}

class SwayKeyTap final : public BindingKeyTap {
public:
    using Log = std::function<void(const std::string&)>;

    SwayKeyTap(I3IpcClient& ipc, KeyTapClient& client, std::filesystem::path leftoversFile, Log log)
        : ipc_(ipc), client_(client), leftoversFile_(std::move(leftoversFile)), log_(std::move(log)) {}

    ~SwayKeyTap() override {
        events_.reset();
        closed_.reset();
        std::vector<std::string> commands;
        for (const std::string& keys : bound_) addForEveryGroup(commands, "unbindsym ", keys);
        if (!commands.empty() && ipc_.isOpen()) run(commands);
        if (!leftoversFile_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(leftoversFile_, ignored);
        }
    }

    // Subscribes to sway's binding events and binds the claimed shortcuts; why not, when sway does not answer.
    std::optional<std::string> start() {
        if (auto subscribed = ipc_.subscribe({"binding"}, kBindTimeout); !subscribed) {
            if (!ipc_.isOpen()) return closedSocket(subscribed.error());
            return "sway does not answer on its socket, so no shortcut is bound yet: " + subscribed.error() +
                   " The shortcuts come back when it answers.";
        }
        events_ = ipc_.onEvent([this](const I3Event& event) { observe(event); });
        closed_ = ipc_.onClosed([this](const std::string& reason) {
            bound_.clear();
            client_.tapLost(closedSocket(reason));
        });
        removeLeftovers();
        apply();
        return std::nullopt;
    }

private:
    static std::string closedSocket(const std::string& reason) {
        return "the connection to sway's socket is closed, so no shortcut is bound: " + reason +
               " Start qorl-tray again with sway running.";
    }

    struct Wanted {
        ParsedHotKey hotKey;
        std::string keys;  // the shortcut's own text
    };

    void removeLeftovers() {
        if (leftoversFile_.empty()) return;
        const auto text = readFile(leftoversFile_, kLeftoversLimit);
        if (!text) return;
        std::vector<std::string> commands;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            if (isBindingKeyText(line)) addForEveryGroup(commands, "unbindsym ", line);
        }
        // Those still wanted are bound again right after.
        if (!commands.empty()) run(commands);
    }

    // Binds what the client claims now and unbinds what it no longer does, in one request.
    void apply() override {
        std::map<std::string, Wanted> wanted;
        for (const ClaimedShortcut& claim : client_.claimedShortcuts()) {
            auto keys = bindsymKeys(claim.hotKey);
            if (!keys) {
                if (unnamable_.insert(std::string(claim.keys)).second && log_) {
                    log_("qorl: the shortcut '" + std::string(claim.keys) + "' cannot be bound on sway: " +
                         keys.error() + "\n");
                }
                continue;
            }
            // The first of two shortcuts with the same keys takes them, as it would a key press.
            wanted.try_emplace(std::move(keys).value(), Wanted{claim.hotKey, std::string(claim.keys)});
        }

        std::vector<std::string> commands;
        std::vector<std::string> unbinding;
        std::vector<std::string> binding;
        for (const std::string& keys : bound_) {
            if (!wanted.contains(keys)) {
                addForEveryGroup(commands, "unbindsym ", keys);
                unbinding.push_back(keys);
            }
        }
        for (const auto& [keys, shortcut] : wanted) {
            if (!bound_.contains(keys)) {
                addForEveryGroup(commands, "bindsym --no-repeat ", keys, " " + std::string(swayBindingMarker) + keys);
                binding.push_back(keys);
            }
        }
        wanted_ = std::move(wanted);
        if (commands.empty()) return;

        const auto outcomes = run(commands);
        for (const std::string& keys : unbinding) bound_.erase(keys);
        if (outcomes) {
            for (std::size_t i = 0; i < binding.size(); ++i) {
                const std::string& keys = binding[i];
                // sway judges the key names, the same in every group: the four are taken or refused alike.
                const std::size_t first = (unbinding.size() + i) * kLayoutGroups;
                bool bound = first + kLayoutGroups <= outcomes->size();
                for (std::size_t at = first; bound && at < first + kLayoutGroups; ++at) bound = (*outcomes)[at].success;
                const std::string& shortcut = wanted_.at(keys).keys;
                if (bound) {
                    bound_.insert(keys);
                    if (refused_.erase(shortcut) > 0) client_.shortcutAvailable(shortcut);
                } else {
                    refused_.insert(shortcut);
                    client_.shortcutUnavailable(shortcut);
                }
            }
        }
        writeLeftovers();
    }

    Expected<std::vector<CommandOutcome>, std::string> run(const std::vector<std::string>& commands) {
        std::string joined;
        for (const std::string& command : commands) {
            if (!joined.empty()) joined += "; ";
            joined += command;
        }
        auto outcomes = ipc_.runCommand(joined, kBindTimeout);
        if (!outcomes && log_) log_("qorl: sway did not take the shortcuts' key bindings: " + outcomes.error() + "\n");
        return outcomes;
    }

    void writeLeftovers() {
        if (leftoversFile_.empty()) return;
        if (bound_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(leftoversFile_, ignored);
            return;
        }
        std::string text;
        for (const std::string& keys : bound_) text += keys + "\n";
        if (auto written = writeFileAtomically(leftoversFile_, text, LinkAtPath::replace); !written && log_) {
            log_("qorl: cannot note the key bindings made, so a crashed run would leave them behind: " +
                 written.error() + "\n");
        }
    }

    void observe(const I3Event& event) {
        if (event.type != I3EventType::binding || !event.body.is_object()) return;
        const auto binding = event.body.find("binding");
        if (binding == event.body.end() || !binding->is_object()) return;
        const auto command = binding->find("command");
        if (command == binding->end() || !command->is_string()) return;
        const std::string& text = command->get_ref<const std::string&>();
        if (!text.starts_with(swayBindingMarker)) return;
        const auto found = wanted_.find(text.substr(swayBindingMarker.size()));
        if (found == wanted_.end() || !bound_.contains(found->first)) return;

        client_.handle(KeyTapEventType::keyDown, keyEventOf(found->second.hotKey));
    }

    I3IpcClient& ipc_;
    KeyTapClient& client_;
    std::filesystem::path leftoversFile_;
    Log log_;
    // By the keys as sway names them.
    std::map<std::string, Wanted> wanted_;
    std::set<std::string> bound_;
    std::set<std::string> refused_;    // shortcut texts, reported unavailable
    std::set<std::string> unnamable_;  // shortcut texts, reported once
    std::unique_ptr<Subscription> events_;
    std::unique_ptr<Subscription> closed_;
};

}  // namespace

KeyTapFactory swayKeyTapFactory(I3IpcClient& client, std::filesystem::path leftoversFile,
                                std::function<void(const std::string&)> log) {
    return [&client, leftoversFile = std::move(leftoversFile),
            log = std::move(log)](KeyTapClient& tapClient) -> KeyTapMade {
        auto tap = std::make_unique<SwayKeyTap>(client, tapClient, leftoversFile, log);
        if (auto whyNot = tap->start()) return unexpected(std::move(*whyNot));
        return std::unique_ptr<KeyTap>(std::move(tap));
    };
}

}  // namespace qorl::sway
