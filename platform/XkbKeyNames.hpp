// The key of a shortcut by its xkb name ("Left", "Escape", "comma", "eacute"), as sway and GNOME name keys.
#pragma once

#include "keys/HotKey.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qorl {

// An arrow or Escape by its keysym name, a character of one code point by the name of its keysym; nothing
// for a key code without a name or a text without a keysym of its own.
std::optional<std::string> xkbKeyName(const HotKeyTarget& target);

// The code point of a text of exactly one, as a key's character is; nothing for any other text.
std::optional<char32_t> onlyCodePoint(std::string_view text);

}  // namespace qorl
