// Watching the file at a path: its writes, and its being renamed, replaced or deleted.
#pragma once

#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace qorl {

// What one batch of events said about the file at the watched path.
struct FileChanges {
    bool written = false;  // a writer finished writing to it
    bool renamed = false;  // it was renamed, or another file was renamed onto the path
    bool deleted = false;  // it was deleted, or its folder was

    friend bool operator==(const FileChanges&, const FileChanges&) = default;
};

// Watches the file now at `path` (the file a symbolic link there points to) and the path's entry
// in its folder, and calls onChange on the run loop's thread once for each batch of events that
// concerns them. The watch stays on the file it was armed on; after a rename or a delete the owner
// arms a new watch to follow whatever file then stands at the path. A missing file is still
// watched for through its folder, so that a file created there is noticed. Nothing is returned
// when neither the file nor its folder can be watched. Destroying the result ends the watch.
std::unique_ptr<Subscription> watchFile(RunLoop& runLoop, const std::filesystem::path& path,
                                        std::function<void(const FileChanges&)> onChange);

}  // namespace qorl
