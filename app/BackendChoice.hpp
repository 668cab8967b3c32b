// Which desktop the tray program works with, chosen once at start from the environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::BackendChoice {

enum class Backend { x11, unsupportedWayland };

// An environment variable's value, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Backend choose(const Environment& environment);

// The one line that says which backend runs, or, for a desktop without one, why nothing can run and
// what to do instead.
std::string describe(Backend backend, const Environment& environment);

}  // namespace qorl::BackendChoice
