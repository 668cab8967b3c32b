// Colours by role, a caption font, and icons that exist with or without a desktop icon theme.
#include "editor/EditorLook.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

namespace qorl::EditorLook {
namespace {

// Gives the editor's widgets their text colours, caption size, icons and flat buttons. Colours are
// set on the widget's own palette, under both WindowText and Text, so that labels and text fields
// can each pick up the role they draw with. An icon is looked for in three places in turn: the
// desktop theme, the widget style for the two kinds that have a standard picture there, and last a
// drawing made here, which means the caller gets a picture in any case.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// Drawn in the palette's text colour, so they read on light and dark themes.
QIcon drawnIcon(Icon which, const QWidget* context) {
    // The shapes below use coordinates on this 32 by 32 square. The pen is 3 wide and reaches 1.5
    // beyond its path, so the circle from 4 to 28 covers 2.5 to 29.5 and isn't cut off.
    const int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Read once, at drawing: an icon already made keeps its ink when the palette changes later.
    const QColor ink = context ? context->palette().color(QPalette::WindowText) : QColor(Qt::black);
    QPen pen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    switch (which) {
        case Icon::plus:
            painter.drawLine(16, 6, 16, 26);
            painter.drawLine(6, 16, 26, 16);
            break;
        case Icon::minusCircle:
            painter.drawEllipse(QRectF(4, 4, 24, 24));
            painter.drawLine(10, 16, 22, 16);
            break;
        case Icon::arrowUp:
            painter.drawLine(16, 6, 16, 26);
            painter.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(16, 6), QPointF(24, 14)}));
            break;
        case Icon::arrowDown:
            painter.drawLine(16, 6, 16, 26);
            painter.drawPolyline(QPolygonF({QPointF(8, 18), QPointF(16, 26), QPointF(24, 18)}));
            break;
        case Icon::trash:
            painter.drawLine(6, 9, 26, 9);
            painter.drawLine(13, 9, 13, 5);
            painter.drawLine(13, 5, 19, 5);
            painter.drawLine(19, 5, 19, 9);
            painter.drawPolyline(QPolygonF({QPointF(9, 9), QPointF(10, 27), QPointF(22, 27), QPointF(23, 9)}));
            break;
        case Icon::warning: {
            QPainterPath triangle;
            triangle.moveTo(16, 3);
            triangle.lineTo(30, 28);
            triangle.lineTo(2, 28);
            triangle.closeSubpath();
            // Filled in its own orange, with the mark in white, so this one doesn't depend on the
            // ink colour.
            painter.fillPath(triangle, QColor(0xE6, 0x7E, 0x00));
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(16, 11, 16, 19);
            // With a round cap 3 wide, a single point comes out as the dot of the exclamation
            // mark.
            painter.drawPoint(16, 24);
            break;
        }
    }
    return QIcon(pixmap);
}

}  // namespace

QIcon icon(Icon which, const QWidget* context) {
    const char* themeName = nullptr;
    // SP_CustomBase serves as "no standard picture" and is tested for below; only trash and
    // warning replace it.
    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
    switch (which) {
        case Icon::plus: themeName = "list-add"; break;
        case Icon::minusCircle: themeName = "list-remove"; break;
        case Icon::arrowUp: themeName = "go-up"; break;
        case Icon::arrowDown: themeName = "go-down"; break;
        case Icon::trash: themeName = "edit-delete"; standard = QStyle::SP_TrashIcon; break;
        case Icon::warning: themeName = "dialog-warning"; standard = QStyle::SP_MessageBoxWarning; break;
    }
    if (QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeName)); !themed.isNull()) return themed;
    // The style is reached through the widget, so without a context this step is skipped and the
    // drawing is used, in black.
    if (standard != QStyle::SP_CustomBase && context) {
        if (QIcon styled = context->style()->standardIcon(standard, nullptr, context); !styled.isNull()) return styled;
    }
    return drawnIcon(which, context);
}

// Filled by position, with trash second, unlike the order in the switches above. All six have the
// same type, so a swapped pair would still compile and show the wrong pictures.
Icons icons(const QWidget* context) {
    return Icons{icon(Icon::plus, context),      icon(Icon::trash, context),       icon(Icon::arrowUp, context),
                 icon(Icon::arrowDown, context), icon(Icon::minusCircle, context), icon(Icon::warning, context)};
}

QToolButton* borderlessButton(const QIcon& icon, const QString& name, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setToolTip(help);
    // The button has no text, so the help also serves as the name a screen reader gets.
    button->setAccessibleName(help);
    return button;
}

void makeRed(QWidget* widget) { setTextColor(widget, QColor(0xC6, 0x28, 0x28)); }

void makeOrange(QWidget* widget) { setTextColor(widget, QColor(0xC2, 0x57, 0x00)); }

void makeSecondary(QWidget* widget) {
    // Placeholder text is the palette's dimmed colour, so this follows the theme where the red and
    // orange are fixed. setTextColor() leaves that role alone, and a second call gives the same
    // result.
    setTextColor(widget, widget->palette().color(QPalette::PlaceholderText));
}

void makeCaption(QWidget* widget) {
    QFont font = widget->font();
    // Relative to the present size: 10 points become 8.5, and a second call would shrink them
    // again to 7.225. Call it once per widget.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
}

}  // namespace qorl::EditorLook
