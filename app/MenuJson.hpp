// The tray menu's items as JSON, for a desktop that shows the menu itself, and the item a chosen id names.
#pragma once

#include "app/MenuContent.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::MenuJson {

// {"generation": G, "items": [...]}: each item {"id", "label", "enabled"} with "keys" when it shows keys,
// "ctrlKey" when Ctrl and that key choose it while the menu is open (the program's own keys), "checked" when
// it can be checked and "submenu" when it opens one; a separator is {"separator": true}.
// An id is the generation and the item's path, "G/3" or "G/5/0" inside a submenu, so that a choice made in a
// menu since replaced is known for one.
std::string write(const std::vector<MenuItem>& items, std::uint64_t generation);

// The item `id` names in `items` of that generation, when it can be chosen; null for an id of another
// generation, one that names no item, a separator, a disabled item or one that opens a submenu.
const MenuItem* find(const std::vector<MenuItem>& items, std::uint64_t generation, std::string_view id);

}  // namespace qorl::MenuJson
