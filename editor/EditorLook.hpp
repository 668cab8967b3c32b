// The editor's colours, caption text and icons, in one place.
#pragma once

#include <QIcon>

class QString;
class QToolButton;
class QWidget;

namespace qorl::EditorLook {

enum class Icon { plus, trash, arrowUp, arrowDown, minusCircle, warning };

// The desktop theme's icon when there is one, else the style's, else a drawn one.
QIcon icon(Icon which, const QWidget* context);

// Every icon of the editor, looked up once per editor and shared by its rows.
struct Icons {
    QIcon plus;
    QIcon trash;
    QIcon arrowUp;
    QIcon arrowDown;
    QIcon minusCircle;
    QIcon warning;
};
Icons icons(const QWidget* context);

// An icon button drawn without a frame until pointed at; help is its tooltip and accessible name.
QToolButton* borderlessButton(const QIcon& icon, const QString& name, const QString& help, QWidget* parent);

void makeRed(QWidget* widget);
void makeOrange(QWidget* widget);
void makeSecondary(QWidget* widget);  // the muted text colour of the palette
void makeCaption(QWidget* widget);    // a smaller font

}  // namespace qorl::EditorLook
