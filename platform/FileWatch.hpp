// Watching the file at a path: its writes, and its being renamed, replaced or deleted.
#pragma once

#include "common/Expected.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qorl {

// What one batch of events said about the file at the watched path.
struct FileChanges {
    bool written = false;      // a writer finished writing to it
    bool renamed = false;      // it was renamed, or another file was renamed onto the path
    bool deleted = false;      // it was deleted, or its folder was
    bool pathChanged = false;  // a folder on the way to it, or the file unwatched, appeared, went or changed permissions

    friend bool operator==(const FileChanges&, const FileChanges&) = default;
};

// A watch as armed. When the file's folder cannot be watched (it is missing, or cannot be read),
// the nearest folder above it that can be is watched instead, for the way down to the file to
// change; changes to the file itself may then go unseen until the owner arms again.
class FileWatch : public Subscription {
public:
    // Why the file's folder is not watched, naming it, the system's reason and the folder watched
    // instead; empty while the folder is watched.
    virtual const std::optional<std::string>& folderProblem() const noexcept = 0;
};

// Watches the file now at `path` (the file a symbolic link there points to) and the path's entry
// in its folder, and calls onChange on the run loop's thread once for each batch of events that
// concerns them. The watch stays on the file it was armed on; after a rename, a delete or a change
// of path the owner arms a new watch to follow whatever file then stands at the path. A missing
// file is still watched for through its folder, so that a file created there is noticed. The error
// says why nothing at all could be watched. Destroying the result ends the watch.
Expected<std::unique_ptr<FileWatch>, std::string> watchFile(RunLoop& runLoop, const std::filesystem::path& path,
                                                            std::function<void(const FileChanges&)> onChange);

}  // namespace qorl
