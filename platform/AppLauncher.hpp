// Starting an app from its desktop entry, for a layout's place whose app has no window open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qorl {

class AppLauncher {
public:
    virtual ~AppLauncher() = default;

    // Starts the app the id names and returns at once; nothing when it was started, else a sentence saying
    // why not and what to do, without the program's prefix.
    virtual std::optional<std::string> launch(std::string_view appId) = 0;
};

}  // namespace qorl
