// The shortcut grammar: "ctrl+cmd+up" into a key target and a modifier mask.
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <string_view>

namespace qorl::HotKeyStringParser {

// Any text, valid UTF-8 or not, gives a ParsedHotKey or a HotKeyParseError.
Expected<ParsedHotKey, HotKeyParseError> parse(std::string_view text);

}  // namespace qorl::HotKeyStringParser
