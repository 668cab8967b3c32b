// Where the config file of a user lives.
#pragma once

#include <filesystem>

namespace qorl {

// The config file of a user whose home directory is the given one.
inline std::filesystem::path configPath(const std::filesystem::path& home) { return home / ".config/qorl/config.json"; }

}  // namespace qorl
