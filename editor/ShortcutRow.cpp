// A row of the editor, refreshed in place so that focus and typed text survive model changes.
#include "editor/ShortcutRow.hpp"

#include "editor/ActionPicker.hpp"
#include "editor/CustomFields.hpp"
#include "editor/CycleSteps.hpp"
#include "editor/EditorLook.hpp"
#include "editor/ProblemList.hpp"
#include "editor/RecorderButton.hpp"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace qorl {

// Builds the fixed widgets of a row once, then brings them up to date from the draft passed to
// refresh. Edits go the other way: the action binding and the remove button call the model with
// the row's id and leave the row's own copies alone, which change only at the next refresh. The
// binding reads the action from those copies, so refresh stores it before any child is refreshed.
ShortcutRow::ShortcutRow(ConfigEditorModel& model, RowId id, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent), model_(model), id_(id), icons_(icons) {
    setObjectName(QStringLiteral("shortcutRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);

    recorder_ = new RecorderButton(model_, id_, this);
    layout->addWidget(recorder_, 0, Qt::AlignTop);

    // Set before the picker is made, since the picker receives it. Until the first refresh fills
    // action_, a read yields the left half.
    actionBinding_ = ActionBinding{
        [this] { return action_.value_or(Action::half(Action::Side::left)); },
        [this](Action a) { model_.setAction(id_, std::move(a)); },
    };
    column_ = new QVBoxLayout;
    column_->setSpacing(6);
    picker_ = new ActionPicker(actionBinding_, false, this);
    problems_ = new ProblemList(this);
    // The first refresh skips setProblems when there are no problems, because problemTexts_ also
    // starts empty, so the list has to start hidden.
    problems_->hide();
    column_->addWidget(picker_, 0, Qt::AlignLeft);
    column_->addWidget(problems_);
    // The column takes the width the row has left, so that its problems wrap within it and never
    // push the remove button out of sight.
    layout->addLayout(column_, 1);

    auto* remove = EditorLook::borderlessButton(icons_.trash, QStringLiteral("removeShortcut"),
                                                QStringLiteral("Remove this shortcut"), this);
    connect(remove, &QToolButton::clicked, this, [this] { model_.removeShortcut(id_); });
    layout->addWidget(remove, 0, Qt::AlignTop);
}

QWidget* ShortcutRow::recorderButton() const noexcept { return recorder_; }

void ShortcutRow::refresh(const DraftShortcut& row, bool isRecording, const std::vector<std::string>& problems) {
    const bool unchanged = shown_ && action_ && *action_ == row.action && keys_ == row.keys &&
                           isRecording_ == isRecording && problemTexts_ == problems;
    action_ = row.action;
    if (unchanged) return;
    shown_ = true;
    keys_ = row.keys;
    isRecording_ = isRecording;

    recorder_->refresh(keys_, isRecording_);
    picker_->refresh();
    const bool isCustom = row.action.kind() == Action::Kind::custom;
    const bool isCycle = row.action.kind() == Action::Kind::cycle;
    // Index 1 is directly below the picker. If the cycle steps already exist they move down to 2,
    // so the order is the same whichever was made first.
    if (isCustom && !custom_) {
        custom_ = new CustomFields(actionBinding_, this);
        column_->insertWidget(1, custom_);
    }
    if (isCycle && !cycle_) {
        cycle_ = new CycleSteps(actionBinding_, icons_, this);
        column_->insertWidget(custom_ ? 2 : 1, cycle_);
    }
    if (custom_) {
        // Only the fields of the current kind are refreshed; hidden ones keep old contents until
        // their kind returns, when this runs before they are shown.
        if (isCustom) custom_->refresh();
        custom_->setVisible(isCustom);
    }
    if (cycle_) {
        if (isCycle) cycle_->refresh();
        cycle_->setVisible(isCycle);
    }
    if (problemTexts_ != problems) {
        problemTexts_ = problems;
        problems_->setProblems(problems);
    }
}

}  // namespace qorl
