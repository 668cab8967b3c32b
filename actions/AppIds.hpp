// App ids, as desktops report them and as the config file names them.
#pragma once

#include <string>
#include <string_view>

namespace qorl::AppIds {

// The id compared: case folded (full Unicode folding, composed) and a trailing ".desktop" dropped, so that
// "org.gnome.Terminal", "org.gnome.terminal.desktop" and the X11 class "Org.gnome.Terminal" name one app,
// and so do "Éditeur" and "éditeur". Callers fold each id once and compare the results.
std::string normalized(std::string_view id);

}  // namespace qorl::AppIds
