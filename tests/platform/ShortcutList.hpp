// Shortcuts by their keys alone, for the key taps' tests: each with an action of its own, so that none is
// taken for another.
#pragma once

#include "actions/ConfigModels.hpp"

#include <initializer_list>
#include <vector>

namespace qorl::testing {

inline std::vector<ShortcutBinding> shortcutsFor(std::initializer_list<const char*> keys) {
    std::vector<ShortcutBinding> list;
    int n = 0;
    for (const char* k : keys) list.push_back({k, Action::custom(n++, 0, 1, 1)});
    return list;
}

}  // namespace qorl::testing
