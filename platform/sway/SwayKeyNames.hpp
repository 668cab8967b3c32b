// A shortcut of the grammar as the key text of a sway binding ("Mod4+Ctrl+Left", "Mod1+comma").
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <string>

namespace qorl::sway {

// Modifiers first (Mod4, Mod1, Ctrl, Shift), then the key: an arrow or Escape by its name, a character by
// its xkb keysym name. A sentence when the character has no keysym of its own.
Expected<std::string, std::string> bindsymKeys(const ParsedHotKey& hotKey);

}  // namespace qorl::sway
