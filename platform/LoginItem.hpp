// Starting the program when the user logs in: its state, and switching it on or off.
#pragma once

#include <optional>
#include <string>

namespace qorl {

class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;

    // Each returns the description of what went wrong, or nothing when it worked.
    [[nodiscard]] virtual std::optional<std::string> enable() = 0;
    [[nodiscard]] virtual std::optional<std::string> disable() = 0;
};

}  // namespace qorl
