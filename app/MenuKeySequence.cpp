// Maps the program's key equivalents (arrow characters U+F700..U+F703, modifier flags) to Qt keys.
#include "app/MenuKeySequence.hpp"

#include <QList>
#include <QString>

#include <optional>
#include <string>

namespace qorl {
namespace {

std::optional<int> qtKey(const std::string& key) {
    const QString text = QString::fromStdString(key);
    const auto codePoints = text.toUcs4();
    if (codePoints.size() != 1) {
        return std::nullopt;
    }
    switch (codePoints.front()) {
    case 0xF700: return Qt::Key_Up;
    case 0xF701: return Qt::Key_Down;
    case 0xF702: return Qt::Key_Left;
    case 0xF703: return Qt::Key_Right;
    default: break;
    }
    // Qt names a character key by its upper-case code point; a character whose upper case is longer
    // than one code point (ß) keeps its own.
    const auto upper = text.toUpper().toUcs4();
    return static_cast<int>(upper.size() == 1 ? upper.front() : codePoints.front());
}

}  // namespace

QKeySequence menuKeySequence(const MenuKeyEquivalent& keys, MenuKeyRole role) {
    const auto key = qtKey(keys.key);
    if (!key) {
        return {};
    }
    // A global shortcut's command is the Super key, which Qt calls Meta on this platform; the program's
    // own keys follow the desktop's convention, where Ctrl plays the part of command.
    const Qt::KeyboardModifier command = role == MenuKeyRole::globalShortcut ? Qt::MetaModifier : Qt::ControlModifier;
    Qt::KeyboardModifiers modifiers;
    if (keys.modifiers & EventModifierFlags::control) modifiers |= Qt::ControlModifier;
    if (keys.modifiers & EventModifierFlags::option) modifiers |= Qt::AltModifier;
    if (keys.modifiers & EventModifierFlags::shift) modifiers |= Qt::ShiftModifier;
    if (keys.modifiers & EventModifierFlags::command) modifiers |= command;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(*key)));
}

}  // namespace qorl
