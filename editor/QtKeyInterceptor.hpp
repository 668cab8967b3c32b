// Key presses taken from the whole Qt application while a shortcut records, and the beep.
#pragma once

#include "editor/KeyInterceptor.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace qorl {

// The program's key code for keys that have none of their own.
inline constexpr std::uint16_t kKeyWithoutCode = 0xFFFF;

// A Qt key press in the program's vocabulary; nothing for a press of a modifier key alone.
// Ctrl is control, Alt is option, Shift is shift and Meta (the Super key) is command. The characters
// are the key's symbol at the level Shift gives (Qt reports it as the key), so Ctrl never spoils them.
std::optional<KeyPress> keyPressFromQt(const QKeyEvent& event);

// An event filter on the application: while intercepting, it takes every key press and accepts every
// shortcut override, so no control, window or shortcut of the application sees the keys.
class QtKeyInterceptor final : public QObject, public KeyInterceptor {
public:
    QtKeyInterceptor();
    ~QtKeyInterceptor() override;

    std::unique_ptr<Subscription> interceptKeyPresses(std::function<void(const KeyPress&)> onKeyPress) override;
    void beep() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Interception;
    void stop(std::uint64_t generation);

    std::function<void(const KeyPress&)> onKeyPress_;
    std::uint64_t generation_ = 0;
};

}  // namespace qorl
