// Recorder button: a click starts recording the row, a second click stops it.
#include "editor/RecorderButton.hpp"

#include "common/TextElision.hpp"
#include "keys/HotKeyFormatter.hpp"
#include "keys/HotKeyStringParser.hpp"

#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace qorl {
namespace {

constexpr int kRecorderWidth = 140;
// Keys that do not parse are shown as typed, and a hand-edited file can hold any length of them;
// no more than this is ever laid out.
constexpr std::size_t kShownCharacters = 60;

}  // namespace

QString recorderTitle(const std::string& keys, bool isRecording) {
    if (isRecording) return QStringLiteral("Press keys\u2026");
    if (keys.empty()) return QStringLiteral("Record Shortcut");
    const auto parsed = HotKeyStringParser::parse(keys);
    if (!parsed) return QString::fromStdString(unicode::boundedPrefix(keys, kShownCharacters));
    return QString::fromStdString(HotKeyFormatter::displayText(*parsed));
}

RecorderButton::RecorderButton(ConfigEditorModel& model, RowId id, QWidget* parent)
    : QPushButton(parent), model_(model), id_(id) {
    setObjectName(QStringLiteral("recorder"));
    // Wide enough for a shortcut with every modifier, so that only unreadable keys are ever elided.
    setFixedWidth(std::max(kRecorderWidth, widthFor(QStringLiteral("Ctrl+Alt+Shift+Super+W"))));
    connect(this, &QPushButton::clicked, this, [this] {
        if (isRecording_) {
            model_.stopRecording();
        } else {
            model_.startRecording(id_);
        }
    });
}

int RecorderButton::widthFor(const QString& title) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = title;
    const QSize text(fontMetrics().horizontalAdvance(title), fontMetrics().height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this).width();
}

int RecorderButton::textWidth() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
}

void RecorderButton::refresh(const std::string& keys, bool isRecording) {
    isRecording_ = isRecording;
    QString title = fontMetrics().elidedText(recorderTitle(keys, isRecording), Qt::ElideRight, textWidth());
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a literal ampersand, not a mnemonic
    if (text() != title) setText(title);
    const QString help = isRecording ? QStringLiteral("Press the new shortcut, or Esc to cancel")
                                     : QStringLiteral("Click, then press the shortcut");
    if (toolTip() != help) setToolTip(help);
}

}  // namespace qorl
