// The application-wide key filter and the translation of Qt key events.
#include "editor/QtKeyInterceptor.hpp"

#include "keys/HotKey.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qorl {
namespace {

// Catches key presses with an event filter on the application object and hands them, translated to
// KeyPress, to one handler. Starting an interception stores the handler, installs the filter and
// returns a registration whose destruction stops it. There is one handler at a time: a new start
// replaces the previous one, and a generation number keeps the older registration from stopping
// the newer interception. Presses of modifier keys alone are swallowed without reaching the
// handler.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_Mode_switch:
            return true;
        default:
            return false;
    }
}

// Only the arrows and Escape have a code here; other keys share kKeyWithoutCode and are told apart
// by their characters.
std::uint16_t keyCodeOf(int key) {
    switch (key) {
        case Qt::Key_Left: return static_cast<std::uint16_t>(KeyCode::leftArrow);
        case Qt::Key_Right: return static_cast<std::uint16_t>(KeyCode::rightArrow);
        case Qt::Key_Down: return static_cast<std::uint16_t>(KeyCode::downArrow);
        case Qt::Key_Up: return static_cast<std::uint16_t>(KeyCode::upArrow);
        case Qt::Key_Escape: return static_cast<std::uint16_t>(KeyCode::escape);
        default: return kKeyWithoutCode;
    }
}

std::uint64_t modifierFlagsOf(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= EventModifierFlags::shift;
    if (modifiers & Qt::ControlModifier) flags |= EventModifierFlags::control;
    if (modifiers & Qt::AltModifier) flags |= EventModifierFlags::option;
    if (modifiers & Qt::MetaModifier) flags |= EventModifierFlags::command;
    return flags;
}

// Qt reports a key that types a character as that character's code point (letters in upper case),
// taken from the keysym at the current Shift level, whatever Ctrl, Alt or Super do to the text.
std::optional<std::string> charactersOf(const QKeyEvent& event) {
    const int key = event.key();
    // Qt numbers keys that type nothing, such as Escape, from 0x01000000, above the last code
    // point 0x10FFFF. Surrogates are left out because they are not characters by themselves. Key
    // 0x41 gives "A".
    const bool isCharacter = key >= 0x20 && key <= 0x10FFFF && !(key >= 0xD800 && key <= 0xDFFF);
    if (isCharacter) {
        const char32_t codePoint = static_cast<char32_t>(key);
        return QString::fromUcs4(&codePoint, 1).toStdString();
    }
    // For a key Qt could not name, the event's text is the only hint of what was typed.
    if ((key == 0 || key == Qt::Key_unknown) && !event.text().isEmpty()) return event.text().toStdString();
    return std::nullopt;
}

}  // namespace

std::optional<KeyPress> keyPressFromQt(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return std::nullopt;
    return KeyPress{modifierFlagsOf(event.modifiers()), keyCodeOf(event.key()), charactersOf(event)};
}

class QtKeyInterceptor::Interception final : public Subscription {
public:
    Interception(QtKeyInterceptor* owner, std::uint64_t generation) : owner_(owner), generation_(generation) {}
    ~Interception() override {
        if (owner_) owner_->stop(generation_);
    }

private:
    // Becomes null when the interceptor is destroyed, so a registration may outlive it and then
    // does nothing.
    QPointer<QtKeyInterceptor> owner_;
    std::uint64_t generation_;
};

QtKeyInterceptor::QtKeyInterceptor() = default;

QtKeyInterceptor::~QtKeyInterceptor() {
    if (qApp) qApp->removeEventFilter(this);
}

std::unique_ptr<Subscription> QtKeyInterceptor::interceptKeyPresses(std::function<void(const KeyPress&)> onKeyPress) {
    if (!qApp) return nullptr;
    onKeyPress_ = std::move(onKeyPress);
    // If a second start makes this 2 while the first registration is still held, destroying that
    // one calls stop(1), which is ignored.
    ++generation_;
    qApp->removeEventFilter(this);
    // The filter installed last runs first, so installing it anew puts it ahead of filters added
    // since.
    qApp->installEventFilter(this);
    return std::make_unique<Interception>(this, generation_);
}

void QtKeyInterceptor::stop(std::uint64_t generation) {
    // The handler doubles as the sign that interception is on; without one there is nothing to
    // stop.
    if (generation != generation_ || !onKeyPress_) return;
    onKeyPress_ = nullptr;
    if (qApp) qApp->removeEventFilter(this);
}

void QtKeyInterceptor::beep() { QApplication::beep(); }

bool QtKeyInterceptor::eventFilter(QObject* watched, QEvent* event) {
    if (!onKeyPress_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Accepted: no shortcut of the application fires; the key comes back as a key press.
            event->accept();
            // Returning true also keeps the event from the focused control, which could otherwise
            // claim the key for itself.
            return true;
        case QEvent::KeyPress: {
            const auto press = keyPressFromQt(*static_cast<QKeyEvent*>(event));
            if (press) {
                // A copy: the handler may end this interception while it runs.
                const auto onKeyPress = onKeyPress_;
                onKeyPress(*press);
            }
            // Swallowed even when the handler was not called, so no control sees a lone Shift or
            // Ctrl.
            return true;
        }
        // Other events, key releases among them, take their usual way, so the application keeps
        // working during a recording.
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace qorl
