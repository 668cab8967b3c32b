// Watching a folder for a name to appear in it: a socket bound there, a file made or moved there.
#pragma once

#include "platform/RunLoop.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace qorl {

// Calls `onAppeared` from the loop each time an entry named as `path` is made in its folder or moved there
// (and when the system lost events, so that none is missed); nothing when the folder cannot be watched.
// Destroying the result ends the watch.
std::unique_ptr<RunLoopRegistration> watchForEntry(RunLoop& runLoop, const std::filesystem::path& path,
                                                   std::function<void()> onAppeared);

}  // namespace qorl
