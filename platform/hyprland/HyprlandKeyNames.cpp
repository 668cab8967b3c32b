// A shortcut of the grammar as the keys of a Hyprland bind ("SUPER + CTRL + Left", "ALT + comma").
#include "platform/hyprland/HyprlandKeyNames.hpp"

#include "platform/XkbKeyNames.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qorl::hyprland {

Expected<std::string, std::string> bindKeys(const ParsedHotKey& hotKey) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "SUPER"},
        {ModifierMask::control, "CTRL"},
        {ModifierMask::option, "ALT"},
        {ModifierMask::shift, "SHIFT"},
    }};
    std::string keys;
    for (const auto& [bit, name] : modifiers) {
        if ((hotKey.modifiers & bit) != 0) keys.append(name).append(" + ");
    }
    const auto name = xkbKeyName(hotKey.target);
    if (name) return keys.append(*name);
    if (const auto* code = hotKey.target.asKeyCode()) {
        return unexpected("The key with code " + std::to_string(code->code) + " has no name in Hyprland.");
    }
    return unexpected("The key \"" + hotKey.target.asCharacter()->text + "\" has no key name that Hyprland could bind.");
}

}  // namespace qorl::hyprland
