// Folders only this user can write to, for files the program hands another program to load by path.
#pragma once

#include "common/Expected.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qorl {

// True when `folder` is itself a folder (not a link to one), owned by this user, that neither the
// group nor anyone else may write to: nobody else can put a file or a link into it.
bool isPrivateFolder(const std::filesystem::path& folder);

// A folder made for this run in the temporary folder, under a name nobody can guess, with mode 0700;
// removed with everything in it when this object goes.
class RunFolder {
public:
    // The sentence says what could not be made and why.
    static Expected<std::unique_ptr<RunFolder>, std::string> make(std::string_view prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    explicit RunFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace qorl
