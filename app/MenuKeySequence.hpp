// A menu item's keys as a Qt key sequence, so that Qt writes them the way the desktop does.
#pragma once

#include "app/MenuContent.hpp"

#include <QKeySequence>

namespace qorl {

// Empty when the key has no Qt key (an unknown key code, or a character Qt cannot name as one key).
QKeySequence menuKeySequence(const MenuKeyEquivalent& keys, MenuKeyRole role);

}  // namespace qorl
