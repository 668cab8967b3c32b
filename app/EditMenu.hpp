// The program's Edit menu: never shown, its actions give the editor window the usual editing keys.
#pragma once

#include <QMenu>

#include <memory>

namespace qorl {

// Undo, Redo, Cut, Copy, Paste, Select All and Close Window, each sent to the focused widget (or the
// nearest of its parents that can do it). A window that adds these actions answers to their keys.
std::unique_ptr<QMenu> makeEditMenu();

}  // namespace qorl
