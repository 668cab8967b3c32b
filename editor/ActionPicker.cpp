// The action pop-up: catalog sections separated, then "Custom…" and, for rows, "Cycle…".
#include "editor/ActionPicker.hpp"

#include "editor/ActionCatalog.hpp"

#include <utility>

namespace qorl {
namespace {

// Fills a combo box with the catalog's presets and ties it to one action held elsewhere. The
// binding holds the truth: refresh reads the action and selects the item that stands for it, while
// choose turns the user's pick into an action, writes it back and refreshes. Items find their
// meaning through choices_, whose index each one carries as its data.
constexpr int kPickerWidth = 220;

std::vector<ActionCatalog::Section> sectionsFor(bool placementsOnly) {
    if (!placementsOnly) return ActionCatalog::sections();
    std::vector<ActionCatalog::Section> kept;
    for (const auto& section : ActionCatalog::sections()) {
        ActionCatalog::Section placements;
        for (const ActionPreset& preset : section) {
            if (isPlacement(preset.action)) placements.push_back(preset);
        }
        // A section left with no placements is dropped whole, so the constructor never puts two
        // separators in a row.
        if (!placements.empty()) kept.push_back(std::move(placements));
    }
    return kept;
}

}  // namespace

Action actionForChoice(const ActionPicker::Choice& choice, const Action& current) {
    if (const Action* preset = std::get_if<Action>(&choice)) return *preset;
    if (std::holds_alternative<ActionPicker::CustomChoice>(choice)) {
        // Picking the item again keeps the rectangle already there; only another kind of action is
        // replaced by a centred one, from 0.25 to 0.75 on both axes.
        if (current.kind() == Action::Kind::custom) return current;
        return Action::custom(0.25, 0.25, 0.5, 0.5);
    }
    if (current.kind() == Action::Kind::cycle) return current;
    return Action::cycle({Action::half(Action::Side::left), Action::half(Action::Side::right)});
}

ActionPicker::ActionPicker(ActionBinding action, bool placementsOnly, QWidget* parent)
    : QComboBox(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("actionPicker"));
    setAccessibleName(QStringLiteral("Action"));
    setFixedWidth(kPickerWidth);
    setMaxVisibleItems(24);

    const auto addChoice = [this](const QString& title, Choice choice) {
        // The index is taken before the push, so it is the new choice's own. Item rows cannot
        // serve instead, as separators take rows too: in the full list the first five presets fill
        // rows 0 to 4, a separator row 5, and "Top Left Quarter" is row 6 but choice 5.
        addItem(title, static_cast<int>(choices_.size()));
        choices_.push_back(std::move(choice));
    };
    bool first = true;
    for (const auto& section : sectionsFor(placementsOnly)) {
        if (!first) insertSeparator(count());
        first = false;
        for (const ActionPreset& preset : section) addChoice(QString::fromStdString(preset.title), preset.action);
    }
    insertSeparator(count());
    addChoice(QStringLiteral("Custom\u2026"), CustomChoice{});
    if (!placementsOnly) addChoice(QStringLiteral("Cycle\u2026"), CycleChoice{});

    // Qt emits activated only when the user picks an item, not on setCurrentIndex, so refresh
    // never writes back to the binding.
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
    refresh();
}

int ActionPicker::indexOf(const Action& action) const {
    for (int i = 0; i < count(); ++i) {
        const QVariant data = itemData(i);
        if (!data.isValid()) continue;
        const Choice& choice = choices_[static_cast<std::size_t>(data.toInt())];
        const bool matches = std::visit(
            [&action](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Action>) {
                    return action.kind() != Action::Kind::custom && action.kind() != Action::Kind::cycle && c == action;
                } else if constexpr (std::is_same_v<C, CustomChoice>) {
                    return action.kind() == Action::Kind::custom;
                } else {
                    return action.kind() == Action::Kind::cycle;
                }
            },
            choice);
        if (matches) return i;
    }
    // No item fits, such as a cycle in a picker limited to placements; setCurrentIndex(-1) then
    // shows no selection.
    return -1;
}

void ActionPicker::refresh() {
    const int index = indexOf(action_.get());
    if (index != currentIndex()) setCurrentIndex(index);
}

void ActionPicker::choose(int index) {
    const QVariant data = itemData(index);
    if (!data.isValid()) return;
    const Choice& choice = choices_[static_cast<std::size_t>(data.toInt())];
    action_.set(actionForChoice(choice, action_.get()));
    // The model may hold the same action as before (nothing to refresh), so show it again here.
    refresh();
}

}  // namespace qorl
