// The key tap of a sway session: sway binds the shortcuts' keys and reports each press as an event.
#pragma once

#include "platform/KeyTap.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qorl::sway {

class I3IpcClient;

// Each shortcut becomes `bindsym --no-repeat Group<n>+<keys> nop qorl <keys>` for each layout group,
// made over the client's connection, and the binding events of those commands reach the key tap client
// as key presses: no process starts for a press. A binding the user made for the same keys is kept and
// works again when the tap goes. The keys bound are written to `leftoversFile` (when not empty, in a
// folder only this user can write to) while they are bound, so that a later tap on the same sway removes
// what a crashed run left, and only that. Bindings are remade when the
// claims change, removed while suspended, and removed when the tap is destroyed. A binding sway refuses
// is reported as unavailable and tried again on retryUnavailable. The tap reports its loss when the
// connection closes; none can be made on a closed connection or while sway does not answer. Both say why.
//
// `client` must outlive the taps; `log` receives a whole line for a shortcut that sway cannot name.
KeyTapFactory swayKeyTapFactory(I3IpcClient& client, std::filesystem::path leftoversFile,
                                std::function<void(const std::string&)> log);

// The text after which a binding's command names the keys it was made for.
inline constexpr std::string_view swayBindingMarker = "nop qorl ";

}  // namespace qorl::sway
