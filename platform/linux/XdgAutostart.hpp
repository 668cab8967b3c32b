// Launch at login through an XDG autostart entry that starts the running program.
#pragma once

#include "platform/LoginItem.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace qorl {

class XdgAutostart final : public LoginItem {
public:
    // entryPath is the desktop entry to write, e.g. ~/.config/autostart/qorl.desktop.
    XdgAutostart(std::filesystem::path entryPath, std::filesystem::path program);

    // An entry that is there and not hidden or switched off by the desktop's own settings.
    bool isEnabled() const override;
    std::optional<std::string> enable() override;
    std::optional<std::string> disable() override;

    // The installed menu entry (dist/org.quoril.Qorl.desktop) key for key, with an Exec that starts the
    // program at the given path, switched on for login.
    static std::string entryText(const std::filesystem::path& program);

private:
    std::filesystem::path entryPath_;
    std::filesystem::path program_;
};

}  // namespace qorl
