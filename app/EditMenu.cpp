// Builds the Edit menu's actions and routes each to the widget that has the keyboard focus.
#include "app/EditMenu.hpp"

#include <QAction>
#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace qorl {
namespace {

// Like a responder chain: the focused widget, then its parents, until one has the slot.
void sendToFocus(const char* slot) {
    const QByteArray signature = QByteArray(slot) + "()";
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0) {
            QMetaObject::invokeMethod(widget, slot);
            return;
        }
    }
}

void closeActiveWindow() {
    if (QWidget* window = QApplication::activeWindow()) {
        window->close();
    }
}

}  // namespace

std::unique_ptr<QMenu> makeEditMenu() {
    auto menu = std::make_unique<QMenu>(QStringLiteral("Edit"));
    struct Entry {
        const char* title;
        const char* slot;
        QKeyCombination keys;
    };
    // The keys that Command gives these items elsewhere are Ctrl here, as the desktop expects.
    const Entry entries[] = {
        {"Undo", "undo", Qt::CTRL | Qt::Key_Z},
        {"Redo", "redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
        {nullptr, nullptr, {}},
        {"Cut", "cut", Qt::CTRL | Qt::Key_X},
        {"Copy", "copy", Qt::CTRL | Qt::Key_C},
        {"Paste", "paste", Qt::CTRL | Qt::Key_V},
        {"Select All", "selectAll", Qt::CTRL | Qt::Key_A},
        {nullptr, nullptr, {}},
    };
    for (const Entry& entry : entries) {
        if (!entry.title) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(entry.title));
        action->setShortcut(QKeySequence(entry.keys));
        QObject::connect(action, &QAction::triggered, action, [slot = entry.slot] { sendToFocus(slot); });
    }
    QAction* close = menu->addAction(QStringLiteral("Close Window"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, close, &closeActiveWindow);
    return menu;
}

}  // namespace qorl
