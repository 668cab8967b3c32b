// Taking every key press of the application while a shortcut is being recorded, and the error beep.
#pragma once

#include "platform/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qorl {

// One key press, already in the program's vocabulary.
struct KeyPress {
    std::uint64_t modifiers = 0;  // EventModifierFlags bits
    std::uint16_t keyCode = 0;    // a KeyCode value for the keys that have one, any other value otherwise
    std::optional<std::string> characters;  // what the key types with modifiers other than Shift ignored
};

class KeyInterceptor {
public:
    virtual ~KeyInterceptor() = default;

    // Until the returned registration is destroyed, every key press that reaches the application goes to
    // onKeyPress and nowhere else: no control, window or shortcut sees it. May return null when the
    // platform cannot intercept.
    [[nodiscard]] virtual std::unique_ptr<Subscription> interceptKeyPresses(
        std::function<void(const KeyPress&)> onKeyPress) = 0;

    // The system's error sound.
    virtual void beep() = 0;
};

}  // namespace qorl
