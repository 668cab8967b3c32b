// Cycle step entries, added and removed at the end as the number of steps changes.
#include "editor/CycleSteps.hpp"

#include "editor/ActionPicker.hpp"
#include "editor/CustomFields.hpp"
#include "editor/EditorLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace qorl {
namespace {

// Shows a cycle as a column of step entries and turns each click or edit into a new whole cycle. A
// change to one step goes through stepBinding(), a change to the list through editSteps(); both
// read the current cycle, alter a copy of its steps and set the result on the shared binding.
// Neither touches the widgets. They follow in refresh(), which matches the number of entries to
// the number of steps and then lets each entry show the step at its position.
constexpr int kNumberWidth = 20;
constexpr int kCustomIndent = 28;

}  // namespace

// Stands for a position rather than for a particular step: index_ and the number label never
// change, and moving a step only changes what the two entries involved show.
class CycleSteps::StepEntry final : public QWidget {
public:
    StepEntry(CycleSteps& owner, std::size_t index) : QWidget(&owner), index_(index) {
        setObjectName(QStringLiteral("cycleStep"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);

        auto* line = new QHBoxLayout;
        number_ = new QLabel(QString::number(index + 1) + QLatin1Char('.'), this);
        number_->setFixedWidth(kNumberWidth);
        number_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        picker_ = new ActionPicker(owner.stepBinding(index), true, this);
        // Copied into the owner when it was built, since entries are still made later, as steps
        // are added.
        const EditorLook::Icons& icons = owner.icons_;
        up_ = EditorLook::borderlessButton(icons.arrowUp, QStringLiteral("stepUp"), QStringLiteral("Move up"), this);
        down_ = EditorLook::borderlessButton(icons.arrowDown, QStringLiteral("stepDown"), QStringLiteral("Move down"), this);
        auto* remove = EditorLook::borderlessButton(icons.minusCircle, QStringLiteral("stepRemove"),
                                        QStringLiteral("Remove this step"), this);
        line->addWidget(number_);
        line->addWidget(picker_);
        line->addWidget(up_);
        line->addWidget(down_);
        line->addWidget(remove);
        line->addStretch(1);
        column->addLayout(line);
        customLayout_ = new QHBoxLayout;
        customLayout_->setContentsMargins(kCustomIndent, 0, 0, 0);
        column->addLayout(customLayout_);

        CycleSteps* steps = &owner;
        steps_ = steps;
        connect(up_, &QToolButton::clicked, this, [steps, index] {
            steps->editSteps([index](std::vector<Action>& s) {
                // The size is checked again at the click, against the steps as they are then.
                // Index 2 of three steps swaps steps 1 and 2; index 0 has to be ruled out first,
                // as 0 - 1 would wrap round in an unsigned type.
                if (index > 0 && index < s.size()) std::swap(s[index - 1], s[index]);
            });
        });
        connect(down_, &QToolButton::clicked, this, [steps, index] {
            steps->editSteps([index](std::vector<Action>& s) {
                if (index + 1 < s.size()) std::swap(s[index], s[index + 1]);
            });
        });
        connect(remove, &QToolButton::clicked, this, [steps, index] {
            steps->editSteps([index](std::vector<Action>& s) {
                // Removing index 0 of three steps moves the later two down by one. On refresh() it
                // is the last entry that goes, while the first two show the steps that moved.
                if (index < s.size()) s.erase(s.begin() + static_cast<std::ptrdiff_t>(index));
            });
        });
    }

    // Takes the step and the count from the caller's one reading of the cycle, so all entries are
    // brought up to date from the same list.
    void refresh(const Action& step, std::size_t stepCount) {
        up_->setEnabled(index_ > 0);
        down_->setEnabled(index_ + 1 < stepCount);
        picker_->refresh();
        const bool isCustom = step.kind() == Action::Kind::custom;
        if (isCustom && !custom_) {
            // Made on first need: most steps are presets.
            custom_ = new CustomFields(steps_->stepBinding(index_), this);
            customLayout_->addWidget(custom_);
        }
        // The fields are kept once made and hidden while the step is of another kind. They are
        // refreshed only for a custom step, so no zeros are written into them for a preset.
        if (!custom_) return;
        if (isCustom) custom_->refresh();
        custom_->setVisible(isCustom);
    }

private:
    std::size_t index_;
    QLabel* number_ = nullptr;
    ActionPicker* picker_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QHBoxLayout* customLayout_ = nullptr;
    CustomFields* custom_ = nullptr;
    CycleSteps* steps_ = nullptr;
};

CycleSteps::CycleSteps(ActionBinding action, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent), action_(std::move(action)), icons_(icons) {
    setObjectName(QStringLiteral("cycleSteps"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* caption = new QLabel(QStringLiteral("Each press moves to the next step"), this);
    EditorLook::makeCaption(caption);
    EditorLook::makeSecondary(caption);
    layout->addWidget(caption);

    stepsLayout_ = new QVBoxLayout;
    stepsLayout_->setContentsMargins(0, 0, 0, 0);
    stepsLayout_->setSpacing(4);
    layout->addLayout(stepsLayout_);

    auto* addStep = new QToolButton(this);
    addStep->setObjectName(QStringLiteral("addStep"));
    addStep->setAutoRaise(true);
    addStep->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addStep->setIcon(icons_.plus);
    addStep->setText(QStringLiteral("Add Step"));
    connect(addStep, &QToolButton::clicked, this,
            [this] { editSteps([](std::vector<Action>& s) { s.push_back(Action::half(Action::Side::left)); }); });
    layout->addWidget(addStep, 0, Qt::AlignLeft);
    // Makes the first entries, so the widget is filled before any outside refresh.
    refresh();
}

CycleSteps::~CycleSteps() = default;

// The lambdas capture a copy of the binding and the index, not this object or the step itself.
// Each call therefore looks the step up afresh, and an index that has become too large is noticed
// instead of read out of range.
ActionBinding CycleSteps::stepBinding(std::size_t index) {
    ActionBinding action = action_;
    return ActionBinding{
        [action, index] {
            const Action cycle = action.get();
            if (cycle.kind() == Action::Kind::cycle && index < cycle.steps().size()) return cycle.steps()[index];
            return Action::half(Action::Side::left);
        },
        [action, index](Action step) {
            const Action cycle = action.get();
            // A write that arrives after its step has gone, or after the action has stopped being
            // a cycle, is dropped.
            if (cycle.kind() != Action::Kind::cycle || index >= cycle.steps().size()) return;
            std::vector<Action> steps = cycle.steps();
            steps[index] = std::move(step);
            action.set(Action::cycle(std::move(steps)));
        },
    };
}

// The edit works on a copy and the binding is set once afterwards, so a half-made list is never
// seen outside. An action that is no longer a cycle is left as it is.
void CycleSteps::editSteps(const std::function<void(std::vector<Action>&)>& edit) {
    const Action cycle = action_.get();
    if (cycle.kind() != Action::Kind::cycle) return;
    std::vector<Action> steps = cycle.steps();
    edit(steps);
    action_.set(Action::cycle(std::move(steps)));
}

void CycleSteps::refresh() {
    const Action cycle = action_.get();
    // Another kind of action counts as no steps, which removes every entry.
    const std::vector<Action> steps =
        cycle.kind() == Action::Kind::cycle ? cycle.steps() : std::vector<Action>{};
    while (entries_.size() > steps.size()) {
        // Later: the entry may be the sender of the click that removed its step.
        StepEntry* entry = entries_.back();
        entries_.pop_back();
        // removeWidget() only takes the entry out of the layout; it stays a visible child until
        // deleted, so it is hidden at once.
        stepsLayout_->removeWidget(entry);
        entry->hide();
        entry->deleteLater();
    }
    while (entries_.size() < steps.size()) {
        // The new index is the current count, which keeps entries_[i] at index i.
        auto* entry = new StepEntry(*this, entries_.size());
        stepsLayout_->addWidget(entry);
        entries_.push_back(entry);
    }
    // Both loops have run, so the sizes are equal here. With two entries and four steps, entries 2
    // and 3 were just added and all four are now filled.
    for (std::size_t i = 0; i < steps.size(); ++i) entries_[i]->refresh(steps[i], steps.size());
}

}  // namespace qorl
