// Starting an app from its desktop entry through GIO, which reads the entry and its Exec line.
#pragma once

#include "platform/AppLauncher.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qorl {

class GioAppLauncher final : public AppLauncher {
public:
    // The entry "<id>.desktop" in the applications folders of the XDG data folders, else one named as the id
    // is written, else the id lowercased (an X11 class such as "Firefox-esr"); started as the desktop would,
    // with no signal held back or ignored.
    std::optional<std::string> launch(std::string_view appId) override;
};

}  // namespace qorl
