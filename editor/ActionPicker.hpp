// The pop-up menu that chooses a row's or a cycle step's action: the presets, "Custom…" and "Cycle…".
#pragma once

#include "editor/ActionBinding.hpp"

#include <QComboBox>

#include <variant>
#include <vector>

namespace qorl {

class ActionPicker final : public QComboBox {
public:
    struct CustomChoice {};
    struct CycleChoice {};
    // A preset's action, "Custom…" or "Cycle…".
    using Choice = std::variant<Action, CustomChoice, CycleChoice>;

    // With placementsOnly, only presets that place a window are offered, and no "Cycle…".
    ActionPicker(ActionBinding action, bool placementsOnly, QWidget* parent = nullptr);

    // Shows the bound action as the chosen item (none when no item offers it).
    void refresh();

private:
    void choose(int index);
    int indexOf(const Action& action) const;

    ActionBinding action_;
    std::vector<Choice> choices_;  // indexed by the item's data; separators have none
};

// The action a choice gives, from the current one: "Custom…" and "Cycle…" keep what is already there.
Action actionForChoice(const ActionPicker::Choice& choice, const Action& current);

}  // namespace qorl
