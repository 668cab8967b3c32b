// The key tap with an X connection of its own: opens the display, reads it on the run loop, reports its loss.
#pragma once

#include "platform/KeyTap.hpp"
#include "platform/RunLoop.hpp"

#include <memory>
#include <string>

namespace qorl {

// Each tap opens the display anew, so a tap created after the server went away and came back works
// on the new server. An empty display name means the one in DISPLAY.
KeyTapFactory x11KeyTapFactory(RunLoop& runLoop, std::string displayName = {});

}  // namespace qorl
