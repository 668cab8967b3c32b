// A shortcut of the grammar as KDE's key text ("Meta+Ctrl+Left", "Meta+Alt+U").
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <string>

namespace qorl::kwin {

// Modifiers in KDE's order (Meta, Ctrl, Alt, Shift), then the key: an arrow by its name, a letter in
// upper case, any other character as itself.
Expected<std::string, std::string> kdeKeys(const ParsedHotKey& hotKey);

}  // namespace qorl::kwin
