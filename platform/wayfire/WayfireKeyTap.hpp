// The key tap of a Wayfire session: Wayfire binds the shortcuts' keys for this client and reports each press.
#pragma once

#include "platform/KeyTap.hpp"
#include "platform/wayfire/WayfireKeyNames.hpp"

#include <functional>
#include <memory>
#include <string>

namespace qorl::wayfire {

class WayfireIpcClient;

// Each claimed shortcut becomes one `command/register-binding` without a command, which Wayfire reports to
// this connection as `command-binding` events with the binding's id: no process starts for a press. Bindings
// are changed by difference when the claims change, none are kept while suspended, and all are unregistered
// when the tap goes; Wayfire also drops them when the connection closes, so a crashed run leaves none. A
// binding Wayfire refuses is reported unavailable and tried again on retryUnavailable. No tap is made while
// the command plugin is off or Wayfire does not answer, and a closed socket ends one, each with its sentence.
//
// `client` must outlive the taps; `keymap` says which key types a shortcut's character; `log` receives a
// whole line for a shortcut no key of the layout types.
KeyTapFactory wayfireKeyTapFactory(WayfireIpcClient& client, std::shared_ptr<const WayfireKeymap> keymap,
                                   std::function<void(const std::string&)> log);

}  // namespace qorl::wayfire
