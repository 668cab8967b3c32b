// The GNOME Shell extension the program carries, and its installation into a user's extensions folder.
#pragma once

#include "common/Expected.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qorl::gnome {

inline constexpr std::string_view extensionUuid = "qorl@quoril.org";

struct ExtensionFile {
    std::string_view name;
    std::string text;
};

// The files for a GNOME Shell of this major version (a script of the Shell's importer before 45, an ES
// module from 45 on), whose extension serves only the program running `trayProgram`.
std::vector<ExtensionFile> extensionFiles(int shellMajor, const std::filesystem::path& trayProgram);

// The major version in GNOME Shell's version text ("43.9", "46.beta"); nothing when it has none.
std::optional<int> shellMajor(std::string_view version);

// Writes the files into `extensionsFolder`/qorl@quoril.org, each atomically, and only those whose content
// differs, so that trying again and again leaves the disk alone; a sentence when it cannot.
Expected<std::monostate, std::string> installExtension(const std::filesystem::path& extensionsFolder, int shellMajor,
                                                       const std::filesystem::path& trayProgram);

}  // namespace qorl::gnome
