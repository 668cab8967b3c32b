// The KWin desktop (KDE Plasma): a KWin script and KDE's shortcut service, over the session bus.
#pragma once

#include "platform/Desktop.hpp"

#include <memory>

namespace qorl::kwin {

// Serves the object KWin's script reports to and loads the script from a folder nobody else can write to:
// the runtime folder when it is ours alone, else one made for the run. KWin leaving the bus and coming back
// is followed by the backend, the shortcuts coming back with it.
std::unique_ptr<Desktop> startKWinDesktop(const DesktopContext& context);

}  // namespace qorl::kwin
