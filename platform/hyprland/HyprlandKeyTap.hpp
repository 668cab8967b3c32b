// The key tap of a Hyprland session: Hyprland binds the shortcuts' keys and reports each press as an event.
#pragma once

#include "platform/KeyTap.hpp"

#include <functional>
#include <string>

namespace qorl::hyprland {

class HyprlandEvents;
class HyprlandRequestSocket;

// Each shortcut becomes a bind made at run time through `eval`, `hl.bind(KEYS, hl.dsp.event("qorl KEYS"))`,
// whose press Hyprland answers with the line `custom>>qorl KEYS` on the event socket this program reads
// already: no process starts for a press. The bind objects are kept in a table of Hyprland's Lua state and
// removed through them, never with `hl.unbind(KEYS)`, which removes every bind of those keys, the user's own
// too. The table outlives a crashed run, so the next tap removes what that run left, and only that; a config
// reload removes every run-time bind and the table with it, and the tap binds its shortcuts again. Binds are
// remade when the claims change, removed while suspended, and removed when the tap is destroyed. A bind
// Hyprland refuses is reported as unavailable and tried again on retryUnavailable. The tap reports its loss
// when the event socket closes; none can be made while Hyprland does not answer or takes no Lua. Both say why.
//
// `requests` and `events` must outlive the taps; `log` receives a whole line for a shortcut Hyprland cannot
// name and for a bind Hyprland did not take.
KeyTapFactory hyprlandKeyTapFactory(const HyprlandRequestSocket& requests, HyprlandEvents& events,
                                    std::function<void(const std::string&)> log);

}  // namespace qorl::hyprland
