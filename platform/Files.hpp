// Reading a whole file, and replacing a file's content so that it is never seen half-written.
#pragma once

#include "common/Expected.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace qorl {

struct FileWritten {
    friend bool operator==(const FileWritten&, const FileWritten&) = default;
};

// The file's bytes, or a sentence naming the file and the system's reason. Only regular files are
// read, so a directory or a pipe at the path is an error rather than a hang. A file of more than
// sizeLimit bytes is refused before it is read, and so is one that grows past it while it is read.
Expected<std::string, std::string> readFile(const std::filesystem::path& path,
                                            std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max());

// What writing a file does with a symbolic link found at its path.
enum class LinkAtPath {
    // The user's own file (the config): a link they made is kept and the file it points to is replaced.
    follow,
    // A file the program owns (an autostart entry, an extension, a script): the link itself is replaced
    // by the file and whatever it points to is left alone, so that nobody can steer the write elsewhere.
    replace,
};

// Writes the bytes to a new file beside the target, flushes it to disk and renames it over the
// target: after a crash or a full disk the target holds either its old or its new content. A link at
// the path is followed or replaced as `links` says; a replaced regular file keeps its permissions.
// The error is a sentence naming the file and the system's reason.
Expected<FileWritten, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                       LinkAtPath links);

}  // namespace qorl
