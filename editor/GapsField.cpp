// The gaps field: every text is stored at once, as a number or as NaN, so the model judges what was typed.
#include "editor/GapsField.hpp"

#include "editor/EditorLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace qorl {
namespace {

constexpr int kFieldWidth = 56;
constexpr int kSettingsApart = 24;

// In the user's notation or with a full stop; NaN for text that is not a number, empty text included.
double readPixels(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

GapsField::GapsField(ConfigEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("gapsField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(2);
    line_ = new QHBoxLayout;
    line_->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Gaps between windows:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("gaps"));
    edit_->setAccessibleName(QStringLiteral("Gaps between windows in pixels"));
    edit_->setToolTip(QStringLiteral("Pixels between placed windows and around them; 0 for none"));
    edit_->setFixedWidth(kFieldWidth);
    label->setBuddy(edit_);
    line_->addWidget(label);
    line_->addWidget(edit_);
    line_->addWidget(new QLabel(QStringLiteral("px"), this));
    line_->addStretch(1);
    column->addLayout(line_);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("gapsProblem"));
    problem_->setTextFormat(Qt::PlainText);
    EditorLook::makeCaption(problem_);
    EditorLook::makeRed(problem_);
    problem_->hide();
    column->addWidget(problem_);

    connect(edit_, &QLineEdit::textEdited, this, [this] { typed(); });
    connect(edit_, &QLineEdit::editingFinished, this, [this] { showValue(true); });
    refresh();
}

void GapsField::typed() { model_.setGaps(readPixels(edit_->text())); }

void GapsField::showValue(bool evenWhileTyping) {
    const double value = model_.gaps();
    const double typedValue = readPixels(edit_->text());
    if (!evenWhileTyping && sameNumber(typedValue, value)) return;
    if (!evenWhileTyping && std::isnan(typedValue) && edit_->hasFocus()) return;
    // Text that is no number stays as typed, beside its problem.
    if (std::isnan(value)) return;
    // Whole pixels need no decimal separator; a fraction is shown as C writes it, which reads back anywhere.
    const QString shown = QString::number(value, 'g', 16);
    if (edit_->text() != shown) edit_->setText(shown);
}

void GapsField::addToLine(QWidget* widget) {
    // Before the closing stretch, set apart from the unit.
    line_->insertSpacing(line_->count() - 1, kSettingsApart);
    line_->insertWidget(line_->count() - 1, widget);
}

void GapsField::refresh() {
    showValue(false);
    const auto problem = model_.gapsProblem();
    problem_->setText(problem ? QString::fromStdString(*problem) : QString());
    problem_->setVisible(problem.has_value());
}

}  // namespace qorl
