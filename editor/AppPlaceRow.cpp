// A row of "App Places", refreshed in place so that focus and typed text survive model changes.
#include "editor/AppPlaceRow.hpp"

#include "editor/PlaceFields.hpp"
#include "editor/ProblemList.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qorl {

// Shows one app place of the model as editable fields with their problems beneath and a remove
// button beside them. Edits and removal go straight to the model under the row's id, and place_
// changes only when refresh is called with the model's row, so the fields read back what was last
// shown. Until the first refresh they read an empty app id with the left half.
AppPlaceRow::AppPlaceRow(ConfigEditorModel& model, RowId id, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent), model_(model), id_(id) {
    setObjectName(QStringLiteral("appPlaceRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    PlaceBinding binding{
        [this] { return place_.value_or(AppPlace{"", Action::half(Action::Side::left)}); },
        [this](AppPlace p) { model_.setAppPlace(id_, std::move(p)); },
    };
    fields_ = new PlaceFields(std::move(binding), false, icons, this);
    problems_ = new ProblemList(this);
    problems_->hide();
    column->addWidget(fields_);
    column->addWidget(problems_);
    layout->addLayout(column, 1);

    auto* remove = EditorLook::borderlessButton(icons.trash, QStringLiteral("removeAppPlace"),
                                                QStringLiteral("Remove this app place"), this);
    connect(remove, &QToolButton::clicked, this, [this] { model_.removeAppPlace(id_); });
    layout->addWidget(remove, 0, Qt::AlignTop);
}

QWidget* AppPlaceRow::firstControl() const noexcept { return fields_->appField(); }

void AppPlaceRow::refresh(const DraftAppPlace& row, const std::vector<std::string>& problems) {
    const bool unchanged = place_ && *place_ == row.place && problemTexts_ == problems;
    if (unchanged) return;
    // Stored before the fields refresh, because their binding reads place_ and would otherwise
    // hand them the old value.
    place_ = row.place;
    fields_->refresh();
    // Both sides start empty, so a first refresh without problems leaves the list hidden as
    // constructed.
    if (problemTexts_ != problems) {
        problemTexts_ = problems;
        problems_->setProblems(problems);
    }
}

}  // namespace qorl
