// App ids, as desktops report them and as the config file names them.
#pragma once

#include <string>
#include <string_view>

namespace qorl::AppIds {

// The id compared: ASCII letters lowercased and a trailing ".desktop" dropped, so that "org.gnome.Terminal",
// "org.gnome.terminal.desktop" and the X11 class "Org.gnome.Terminal" name one app.
std::string normalized(std::string_view id);

bool same(std::string_view a, std::string_view b);

}  // namespace qorl::AppIds
