// The GNOME Shell extension the program carries, and its installation into a user's extensions folder.
#include "platform/gnome/GnomeExtensionFiles.hpp"

#include "platform/Files.hpp"
#include "platform/gnome/GnomeExtensionText.hpp"

#include <charconv>
#include <system_error>

namespace qorl::gnome {

std::vector<ExtensionFile> extensionFiles(int shellMajor) {
    if (shellMajor < 45) return {{"extension.js", kLegacyExtension}, {"metadata.json", kLegacyMetadata}};
    return {{"extension.js", kModuleExtension}, {"metadata.json", kModuleMetadata}};
}

std::optional<int> shellMajor(std::string_view version) {
    int major = 0;
    const auto [end, problem] = std::from_chars(version.data(), version.data() + version.size(), major);
    if (problem != std::errc{} || end == version.data() || major <= 0) return std::nullopt;
    return major;
}

Expected<std::monostate, std::string> installExtension(const std::filesystem::path& extensionsFolder, int shellMajor) {
    const std::filesystem::path folder = extensionsFolder / extensionUuid;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return unexpected("cannot make the folder " + folder.string() + ": " + error.message());
    for (const ExtensionFile& file : extensionFiles(shellMajor)) {
        if (auto written = writeFileAtomically(folder / file.name, file.text, LinkAtPath::replace); !written) {
            return unexpected(written.error());
        }
    }
    return std::monostate{};
}

}  // namespace qorl::gnome
