// Custom rectangle fields: every text that reads as a percentage is stored at once, unbounded.
#include "editor/CustomFields.hpp"

#include "editor/PercentText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <cmath>
#include <utility>

namespace qorl {
namespace {

// Edits the four numbers of a custom rectangle through one ActionBinding. Typed text goes out
// through typed(), which parses it and writes the whole rectangle back; values come in through
// refresh(), which hands each field to showValue(). No copy of the rectangle is kept here, so
// every read and write starts from what the binding holds at that moment. showValue() spares text
// in progress during a refresh and puts in the formatted value once editing ends.
constexpr int kFieldWidth = 56;

// An action of another kind reads as 0 in each field, because customRect() is asked only of a
// custom one.
double valueOf(const Action& action, double Action::CustomRect::*member) {
    return action.kind() == Action::Kind::custom ? action.customRect().*member : 0.0;
}

// NaN never equals itself, so two NaNs need their own test to count as the same value.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

CustomFields::CustomFields(ActionBinding action, QWidget* parent) : QWidget(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("customFields"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    struct FieldInfo {
        const char* label;
        const char* name;
        double Action::CustomRect::*member;
        const char* help;
    };
    const std::array<FieldInfo, 4> fieldInfos{{
        {"X", "customX", &Action::CustomRect::x, "Fraction of the screen"},
        {"Y", "customY", &Action::CustomRect::y, "Distance from the bottom of the screen"},
        {"Width", "customWidth", &Action::CustomRect::w, "Fraction of the screen"},
        {"Height", "customHeight", &Action::CustomRect::h, "Fraction of the screen"},
    }};
    for (std::size_t i = 0; i < fieldInfos.size(); ++i) {
        auto* field = new QWidget(this);
        field->setToolTip(QString::fromUtf8(fieldInfos[i].help));
        auto* fieldLayout = new QHBoxLayout(field);
        fieldLayout->setContentsMargins(0, 0, 0, 0);
        fieldLayout->setSpacing(4);
        auto* label = new QLabel(QString::fromLatin1(fieldInfos[i].label), field);
        auto* edit = new QLineEdit(field);
        edit->setObjectName(QString::fromLatin1(fieldInfos[i].name));
        edit->setAccessibleName(QString::fromLatin1(fieldInfos[i].label));
        edit->setFixedWidth(kFieldWidth);
        label->setBuddy(edit);
        fieldLayout->addWidget(label);
        fieldLayout->addWidget(edit);
        layout->addWidget(field);

        fields_[i] = Field{edit, fieldInfos[i].member};
        const Field f = fields_[i];
        // textEdited reports the user's edits and not setText(), so a value written by showValue()
        // can't come back through typed().
        connect(edit, &QLineEdit::textEdited, this, [this, f] { typed(f); });
        connect(edit, &QLineEdit::editingFinished, this, [this, f] { showValue(f, true); });
    }
    layout->addStretch(1);
    refresh();
}

void CustomFields::typed(const Field& field) {
    const auto value = PercentText::parse(field.edit->text());
    if (!value) return;  // half-typed text waits; the model keeps its value
    const Action current = action_.get();
    if (current.kind() != Action::Kind::custom) return;
    Action::CustomRect rect = current.customRect();
    // Only this field's number is replaced; the other three come from the rectangle just read.
    rect.*field.member = *value;
    action_.set(Action::custom(rect.x, rect.y, rect.w, rect.h));
}

void CustomFields::showValue(const Field& field, bool evenWhileTyping) {
    const double value = valueOf(action_.get(), field.member);
    const auto typedValue = PercentText::parse(field.edit->text());
    // A number spelled differently from format()'s result stays as typed until editingFinished
    // forces the rewrite.
    if (typedValue && sameNumber(*typedValue, value) && !evenWhileTyping) return;
    // Unreadable text survives only in the field with the focus; elsewhere it gives way to the
    // bound value.
    if (!typedValue && field.edit->hasFocus() && !evenWhileTyping) return;
    const QString shown = PercentText::format(value);
    if (field.edit->text() != shown) field.edit->setText(shown);
}

void CustomFields::refresh() {
    for (const Field& field : fields_) showValue(field, false);
}

}  // namespace qorl
