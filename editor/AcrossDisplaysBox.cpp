// The checkbox that lets a repeated half or quarter carry the window on to the next display.
#include "editor/AcrossDisplaysBox.hpp"

namespace qorl {

AcrossDisplaysBox::AcrossDisplaysBox(ConfigEditorModel& model, QWidget* parent)
    : QCheckBox(QStringLiteral("Move to the next display when pressed again"), parent), model_(model) {
    setObjectName(QStringLiteral("acrossDisplays"));
    setToolTip(QStringLiteral("A half or quarter pressed where the window already is moves it on to the "
                              "display on that side"));
    // Only the user's clicks reach the model; refresh sets the box without a signal of this kind.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { model_.setAcrossDisplays(checked); });
    refresh();
}

void AcrossDisplaysBox::refresh() {
    if (isChecked() != model_.acrossDisplays()) setChecked(model_.acrossDisplays());
}

}  // namespace qorl
