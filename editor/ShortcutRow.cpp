// A row of the editor, refreshed in place so that focus and typed text survive model changes.
#include "editor/ShortcutRow.hpp"

#include "editor/ActionPicker.hpp"
#include "editor/CustomFields.hpp"
#include "editor/CycleSteps.hpp"
#include "editor/EditorLook.hpp"
#include "editor/RecorderButton.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace qorl {

ShortcutRow::ShortcutRow(ConfigEditorModel& model, RowId id, QWidget* parent)
    : QWidget(parent), model_(model), id_(id) {
    setObjectName(QStringLiteral("shortcutRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);

    recorder_ = new RecorderButton(model_, id_, this);
    layout->addWidget(recorder_, 0, Qt::AlignTop);

    const ActionBinding action{
        [this] { return action_.value_or(Action::half(Action::Side::left)); },
        [this](Action a) { model_.setAction(id_, std::move(a)); },
    };
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    picker_ = new ActionPicker(action, false, this);
    custom_ = new CustomFields(action, this);
    cycle_ = new CycleSteps(action, this);
    problemsLayout_ = new QVBoxLayout;
    problemsLayout_->setSpacing(0);
    column->addWidget(picker_, 0, Qt::AlignLeft);
    column->addWidget(custom_);
    column->addWidget(cycle_);
    column->addLayout(problemsLayout_);
    layout->addLayout(column);
    layout->addStretch(1);

    auto* remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("removeShortcut"));
    remove->setAutoRaise(true);
    remove->setIcon(EditorLook::icon(EditorLook::Icon::trash, this));
    remove->setToolTip(QStringLiteral("Remove this shortcut"));
    remove->setAccessibleName(QStringLiteral("Remove this shortcut"));
    connect(remove, &QToolButton::clicked, this, [this] { model_.removeShortcut(id_); });
    layout->addWidget(remove, 0, Qt::AlignTop);

    custom_->hide();
    cycle_->hide();
}

void ShortcutRow::refresh(const DraftShortcut& row, bool isRecording, const std::vector<std::string>& problems) {
    const bool unchanged = shown_ && action_ && *action_ == row.action && keys_ == row.keys &&
                           isRecording_ == isRecording && problems_ == problems;
    action_ = row.action;
    if (unchanged) return;
    shown_ = true;
    keys_ = row.keys;
    isRecording_ = isRecording;

    recorder_->refresh(keys_, isRecording_);
    picker_->refresh();
    const bool isCustom = row.action.kind() == Action::Kind::custom;
    const bool isCycle = row.action.kind() == Action::Kind::cycle;
    if (isCustom) custom_->refresh();
    if (isCycle) cycle_->refresh();
    custom_->setVisible(isCustom);
    cycle_->setVisible(isCycle);
    if (problems_ != problems) showProblems(problems);
}

void ShortcutRow::showProblems(const std::vector<std::string>& problems) {
    problems_ = problems;
    while (problemLabels_.size() > problems.size()) {
        delete problemLabels_.back();
        problemLabels_.pop_back();
    }
    while (problemLabels_.size() < problems.size()) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("problem"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        EditorLook::makeCaption(label);
        EditorLook::makeRed(label);
        problemsLayout_->addWidget(label);
        problemLabels_.push_back(label);
    }
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const QString text = QString::fromStdString(problems[i]);
        if (problemLabels_[i]->text() != text) problemLabels_[i]->setText(text);
    }
}

}  // namespace qorl
