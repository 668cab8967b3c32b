// Writes, reads and removes ~/.config/autostart/qorl.desktop.
#include "platform/linux/XdgAutostart.hpp"

#include "platform/Files.hpp"

#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace qorl {
namespace {

// The Exec key takes a command line: an argument with reserved characters is double-quoted, with
// ", `, $ and \ escaped inside; % starts a field code, so a literal one is doubled.
std::string quotedExecArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Every value of a desktop entry is then escaped as a string: backslash and control characters.
std::string escapedValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string describe(const std::string& what, const std::filesystem::path& path, const std::error_code& error) {
    return "could not " + what + " " + path.string() + ": " + error.message();
}

}  // namespace

XdgAutostart::XdgAutostart(std::filesystem::path entryPath, std::filesystem::path program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

std::string XdgAutostart::entryText(const std::filesystem::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quoril\n"
           "GenericName=Window Placement\n"
           "Comment=Move and resize the focused window from the keyboard\n"
           "Exec=" + escapedValue(quotedExecArgument(program.string())) + "\n"
           "Icon=org.quoril.Qorl\n"
           "Terminal=false\n"
           "Categories=Utility;\n"
           "Keywords=window;tile;resize;move;keyboard;shortcut;\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostart::isEnabled() const {
    std::ifstream in(entryPath_);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
}

std::optional<std::string> XdgAutostart::enable() {
    std::error_code error;
    std::filesystem::create_directories(entryPath_.parent_path(), error);
    if (error) {
        return describe("create the folder", entryPath_.parent_path(), error);
    }
    // A complete entry or none, whatever happens while it is written.
    auto written = writeFileAtomically(entryPath_, entryText(program_), LinkAtPath::replace);
    if (!written) {
        return written.error();
    }
    return std::nullopt;
}

std::optional<std::string> XdgAutostart::disable() {
    std::error_code error;
    std::filesystem::remove(entryPath_, error);
    if (error) {
        return describe("remove", entryPath_, error);
    }
    return std::nullopt;
}

}  // namespace qorl
