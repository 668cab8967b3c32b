// The GNOME Shell extension the program carries, and its installation into a user's extensions folder.
#include "platform/gnome/GnomeExtensionFiles.hpp"

#include "platform/Files.hpp"
#include "platform/PrivateFolders.hpp"
#include "platform/gnome/GnomeExtensionText.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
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
    std::filesystem::create_directories(extensionsFolder, error);
    if (error) return unexpected("cannot make the folder " + extensionsFolder.string() + ": " + error.message());
    // The extension's folder is the program's own, like its files: a link there is replaced by a real
    // folder, never written through. The folders above it are the user's, links included.
    if (std::filesystem::is_symlink(folder, error)) std::filesystem::remove(folder, error);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return unexpected("cannot make the folder " + folder.string() + ": " + std::strerror(errno));
    }
    // One an earlier version made under a permissive umask is closed to others; one that is not ours is left alone.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        ::chmod(folder.c_str(), info.st_mode & 0755);
    }
    if (!isPrivateFolder(folder)) {
        return unexpected("the folder " + folder.string() +
                          " belongs to another user or others may write to it; remove it and start Quoril again");
    }
    for (const ExtensionFile& file : extensionFiles(shellMajor, trayProgram)) {
        const auto present = readFile(folder / file.name, std::uint64_t{1} << 20);
        if (present && *present == file.text) continue;
        if (auto written = writeFileAtomically(folder / file.name, file.text, LinkAtPath::replace); !written) {
            return unexpected(written.error());
        }
    }
    return std::monostate{};
}

}  // namespace qorl::gnome
