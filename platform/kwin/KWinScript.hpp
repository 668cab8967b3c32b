// The KWin script Quoril loads, made from its one template with this run's values written in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qorl::kwin {

struct KWinShortcut {
    std::string name;  // KDE's unique name of the action, also what the script reports on a press
    std::string text;  // what System Settings shows
    std::string keys;  // KDE's key text
};

// The script that registers `shortcuts` and reports their presses to the bus name `service`; with a
// `oneShot` name instead, the script registers nothing and reports the active window once under that name.
// Every value is written in as a JSON literal, so no text of the config can change what the script does.
std::string kwinScript(std::string_view service, const std::vector<KWinShortcut>& shortcuts, std::string_view oneShot = {});

// The name KDE knows a shortcut by: the program's, and the keys text of the config, so that a shortcut
// given other keys is another action to KDE (which keeps the keys it first saw for a name).
std::string shortcutName(std::string_view keys);

}  // namespace qorl::kwin
