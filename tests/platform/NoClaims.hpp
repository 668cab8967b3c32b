// A shortcut listener's stand-in that claims nothing, for asking a desktop whether it makes key taps at all.
#pragma once

#include "platform/KeyTap.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::testing {

struct NoClaims final : KeyTapClient {
    std::optional<std::string_view> claimedBy(const KeyEvent&) const override { return std::nullopt; }
    std::vector<ClaimedShortcut> claimedShortcuts() const override { return {}; }
    KeyDisposition handle(KeyTapEventType, const KeyEvent&) override { return KeyDisposition::pass; }
    void shortcutUnavailable(std::string_view) override {}
    void shortcutAvailable(std::string_view) override {}
    void tapLost(const std::string&) override {}
};

}  // namespace qorl::testing
