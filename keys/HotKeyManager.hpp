// The global shortcut listener: matches key presses from the key tap against the shortcuts and the layouts' keys
// and runs the first match.
#pragma once

#include "actions/ConfigModels.hpp"
#include "keys/HotKey.hpp"
#include "platform/KeyTap.hpp"
#include "platform/RunLoop.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qorl {

class HotKeyManager final : private KeyTapClient {
public:
    using Handler = std::function<void(const ShortcutBinding&)>;
    using LayoutHandler = std::function<void(const Layout&)>;
    // Receives each log line whole, line feed included.
    using LogSink = std::function<void(std::string_view line)>;

    struct Registration {
        HotKeyTarget target;  // a character target is kept in canonical composed form (NFC)
        std::uint32_t modifiers = 0;
        std::variant<ShortcutBinding, Layout> runs;

        std::string_view keys() const noexcept;
    };

    static constexpr std::chrono::milliseconds tapRetryInterval{2000};
    // How often shortcuts held by another program are tried again, while there are any.
    static constexpr std::chrono::milliseconds unavailableRetryInterval{5000};

    // Creates no tap yet; registerAll does. The run loop carries the retry timer. A layout's keys call
    // `layoutHandler`.
    HotKeyManager(Handler handler, KeyTapFactory tapFactory, RunLoop& runLoop, LogSink log,
                  LayoutHandler layoutHandler = {});
    // Teardown: the retry timer stops and the tap is removed.
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    // Replaces every registration with those of the bindings that parse, in the given order, then those of
    // the layouts' keys (so that a shortcut wins over a layout of the same keys), then makes sure the tap is
    // there. Keys that do not parse are logged and skipped; a layout without keys runs from the menu alone.
    void registerAll(const std::vector<ShortcutBinding>& bindings, const std::vector<Layout>& layouts = {});

    // Creates the tap unless it exists; on failure logs the factory's reason once and retries every tapRetryInterval. Also for
    // a platform that knows the tap can be made again before the next retry would. Never from inside a tap.
    void startTapIfNeeded();

    // The shortcuts another program holds, as reported by the tap since the last registerAll, in the order
    // reported.
    const std::vector<std::string>& unavailableShortcuts() const noexcept { return reportedUnavailable_; }

    // While suspended no key press is matched, and the tap lets every key through.
    bool isSuspended() const noexcept { return suspended_; }
    void setSuspended(bool suspended);

    // The body of the tap's callback: calls the handler with the first registration that matches a
    // key-down and swallows it; everything else passes.
    KeyDisposition handle(KeyTapEventType type, const KeyEvent& event) override;

    // The four modifier flags as the modifier mask of the shortcut grammar; lock and other flags are dropped.
    static std::uint32_t normalizedModifiers(std::uint64_t flags) noexcept;

private:
    using Registrations = std::vector<Registration>;

    static const Registration* firstMatch(const Registrations& registrations, const KeyEvent& event) noexcept;
    void retryUntilTapExists(const std::string& why);

    std::optional<std::string_view> claimedBy(const KeyEvent& event) const override;
    std::vector<ClaimedShortcut> claimedShortcuts() const override;
    void shortcutUnavailable(std::string_view keys) override;
    void shortcutAvailable(std::string_view keys) override;
    void tapLost(const std::string& why) override;

    // Shared so that a handler which registers anew cannot pull the list from under the running match.
    std::shared_ptr<const Registrations> registrations_ = std::make_shared<const Registrations>();
    std::unique_ptr<KeyTap> eventTap_;
    std::unique_ptr<RunLoopRegistration> tapRetryTimer_;
    Handler handler_;
    LayoutHandler layoutHandler_;
    bool suspended_ = false;

    KeyTapFactory tapFactory_;
    RunLoop& runLoop_;
    LogSink log_;
    // A tap that reported its loss; kept until the next retry, since it cannot be destroyed inside its own call.
    std::unique_ptr<KeyTap> lostTap_;
    // Shortcuts reported as held by another program since the last registerAll and not taken since;
    // tried again on a timer while there are any.
    std::vector<std::string> reportedUnavailable_;
    std::unique_ptr<RunLoopRegistration> unavailableRetryTimer_;
};

}  // namespace qorl
