// The key tap on GNOME Shell: the listener's shortcuts grabbed as accelerators by the program's extension.
#pragma once

#include "platform/KeyTap.hpp"

#include <functional>
#include <string>

namespace qorl::gnome {

class GnomeShell;
class GnomeWindowSystem;

// Taps that grab the client's claimed shortcuts (none while it is suspended) through the extension, again
// whenever they change, and release them when the tap goes. A press reaches the client with the focused
// window and monitors of that moment given to `windows`. No tap is made while the extension does not
// answer, and the factory says what to do; one whose extension goes (disabled, the Shell gone) reports
// itself lost with the reason, so the client makes a new one, which grabs the shortcuts again once the extension is back.
KeyTapFactory gnomeKeyTaps(GnomeShell& shell, GnomeWindowSystem& windows, std::function<void(const std::string&)> log);

}  // namespace qorl::gnome
