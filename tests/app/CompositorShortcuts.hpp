// The shortcuts the end-to-end tests on GNOME Shell press: a half, a cycle, restore, the next screen.
#pragma once

namespace qorl::testing {

inline constexpr const char* kCompositorShortcuts = R"({"shortcuts": [
  {"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}},
  {"keys": "ctrl+cmd+up", "action": {"type": "cycle", "steps": [
    {"type": "quarter", "corner": "topLeft"}, {"type": "quarter", "corner": "topRight"}]}},
  {"keys": "ctrl+cmd+down", "action": {"type": "restore"}},
  {"keys": "ctrl+cmd+right", "action": {"type": "nextScreen"}}
]})";

}  // namespace qorl::testing
