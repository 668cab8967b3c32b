// The GNOME Shell extension the program carries, and its installation into a user's extensions folder.
#include "platform/gnome/GnomeExtensionFiles.hpp"

#include "platform/Files.hpp"
#include "platform/gnome/GnomeExtensionText.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <system_error>

namespace qorl::gnome {
namespace {

// The script as carried, with the tray program the extension trusts as a JavaScript string.
std::string scriptFor(std::string_view carried, const std::filesystem::path& trayProgram) {
    static constexpr std::string_view placeholder = "'@QORL_TRAY_PROGRAM@'";
    std::string script(carried);
    if (const auto at = script.find(placeholder); at != std::string::npos) {
        script.replace(at, placeholder.size(), nlohmann::json(trayProgram.string()).dump());
    }
    return script;
}

}  // namespace

std::vector<ExtensionFile> extensionFiles(int shellMajor, const std::filesystem::path& trayProgram) {
    if (shellMajor < 45) {
        return {{"extension.js", scriptFor(kLegacyExtension, trayProgram)}, {"metadata.json", std::string(kLegacyMetadata)}};
    }
    return {{"extension.js", scriptFor(kModuleExtension, trayProgram)}, {"metadata.json", std::string(kModuleMetadata)}};
}

std::optional<int> shellMajor(std::string_view version) {
    int major = 0;
    const auto [end, problem] = std::from_chars(version.data(), version.data() + version.size(), major);
    if (problem != std::errc{} || end == version.data() || major <= 0) return std::nullopt;
    return major;
}

Expected<std::monostate, std::string> installExtension(const std::filesystem::path& extensionsFolder, int shellMajor,
                                                       const std::filesystem::path& trayProgram) {
    const std::filesystem::path folder = extensionsFolder / extensionUuid;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return unexpected("cannot make the folder " + folder.string() + ": " + error.message());
    for (const ExtensionFile& file : extensionFiles(shellMajor, trayProgram)) {
        const auto present = readFile(folder / file.name, std::uint64_t{1} << 20);
        if (present && *present == file.text) continue;
        if (auto written = writeFileAtomically(folder / file.name, file.text); !written) {
            return unexpected(written.error());
        }
    }
    return std::monostate{};
}

}  // namespace qorl::gnome
