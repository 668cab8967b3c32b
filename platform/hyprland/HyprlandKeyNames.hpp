// A shortcut of the grammar as the keys of a Hyprland bind ("SUPER + CTRL + Left", "ALT + comma").
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <string>

namespace qorl::hyprland {

// Modifiers first (SUPER, CTRL, ALT, SHIFT), then the key by its xkb keysym name, joined by " + ". A sentence
// when the key has no keysym name.
Expected<std::string, std::string> bindKeys(const ParsedHotKey& hotKey);

}  // namespace qorl::hyprland
