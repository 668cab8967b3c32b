// Folders only this user can write to, for files the program hands another program to load by path.
#include "platform/PrivateFolders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace qorl {

bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Expected<std::unique_ptr<RunFolder>, std::string> RunFolder::make(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return unexpected("could not find the temporary folder: " + error.message());
    std::string pattern = (temporary / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 under a new random name, or fails.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return unexpected("could not make a folder in " + temporary.string() + ": " + std::strerror(errno));
    }
    return std::unique_ptr<RunFolder>(new RunFolder(std::move(pattern)));
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace qorl
