// A shortcut of the grammar as GNOME's accelerator text ("<Super><Control>Left", "<Alt>comma").
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <string>

namespace qorl::gnome {

// Modifiers first (<Super>, <Control>, <Alt>, <Shift>), then the key by its xkb name; a sentence when the
// key has none.
Expected<std::string, std::string> gnomeAccelerator(const ParsedHotKey& hotKey);

}  // namespace qorl::gnome
