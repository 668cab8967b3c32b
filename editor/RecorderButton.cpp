// Recorder button: a click starts recording the row, a second click stops it.
#include "editor/RecorderButton.hpp"

#include "keys/HotKeyFormatter.hpp"
#include "keys/HotKeyStringParser.hpp"

namespace qorl {
namespace {

constexpr int kRecorderWidth = 140;

}  // namespace

QString recorderTitle(const std::string& keys, bool isRecording) {
    if (isRecording) return QStringLiteral("Press keys\u2026");
    if (keys.empty()) return QStringLiteral("Record Shortcut");
    const auto parsed = HotKeyStringParser::parse(keys);
    if (!parsed) return QString::fromStdString(keys);
    return QString::fromStdString(HotKeyFormatter::displayText(*parsed));
}

RecorderButton::RecorderButton(ConfigEditorModel& model, RowId id, QWidget* parent)
    : QPushButton(parent), model_(model), id_(id) {
    setObjectName(QStringLiteral("recorder"));
    setFixedWidth(kRecorderWidth);
    connect(this, &QPushButton::clicked, this, [this] {
        if (isRecording_) {
            model_.stopRecording();
        } else {
            model_.startRecording(id_);
        }
    });
}

void RecorderButton::refresh(const std::string& keys, bool isRecording) {
    isRecording_ = isRecording;
    QString title = recorderTitle(keys, isRecording);
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a literal ampersand, not a mnemonic
    if (text() != title) setText(title);
    const QString help = isRecording ? QStringLiteral("Press the new shortcut, or Esc to cancel")
                                     : QStringLiteral("Click, then press the shortcut");
    if (toolTip() != help) setToolTip(help);
}

}  // namespace qorl
