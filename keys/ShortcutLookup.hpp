// Finds the binding that a key press of the given keys would run, as the listener matches it.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::ShortcutLookup {

// Keys are a few words at most: a caller refuses longer texts before looking them up.
inline constexpr std::size_t maxKeysSize = 1024;

// Why a keys text does not parse, as one sentence.
std::string describe(const HotKeyParseError& error);

// The first binding whose keys mean the same key and modifiers ("Ctrl+Super+Up" finds "ctrl+cmd+up");
// bindings whose own keys do not parse are passed over, as the listener skips them. Fails with one
// sentence: the keys do not parse, or no binding has them.
Expected<const ShortcutBinding*, std::string> find(const std::vector<ShortcutBinding>& bindings, std::string_view keys);

// A binding that never runs: an earlier one has the same key and modifiers, however either spells them.
struct Shadowed {
    const ShortcutBinding* binding;
    const ShortcutBinding* by;  // the first binding of those keys, the one that runs
};

// Every shadowed binding of the list, in order; bindings whose keys do not parse are passed over.
std::vector<Shadowed> shadowed(const std::vector<ShortcutBinding>& bindings);

}  // namespace qorl::ShortcutLookup
