// Load warning: icon and text, full width, with the file's error in brackets.
#include "editor/LoadWarningBanner.hpp"

#include "editor/EditorLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace qorl {

// Builds a warning icon beside selectable, wrapped text, all in the constructor; the text is fixed
// from then on, so another warning takes another banner.
LoadWarningBanner::LoadWarningBanner(const std::string& loadWarning, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("loadWarning"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(icons.warning.pixmap(size, size));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* text = new QLabel(
        QStringLiteral("The config file has an error, so the editor started empty. Saving replaces the file. (") +
            QString::fromStdString(loadWarning) + QLatin1Char(')'),
        this);
    text->setObjectName(QStringLiteral("loadWarningText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The loader's message is shown letter for letter; by default QLabel would render text that
    // looks like markup.
    text->setTextFormat(Qt::PlainText);
    EditorLook::makeOrange(text);
    // The stretch gives the text all the spare width, while the icon keeps its own.
    layout->addWidget(text, 1);
}

}  // namespace qorl
