// The steps of a cycle: a numbered picker per step with up, down and remove, and "Add Step".
#pragma once

#include "editor/ActionBinding.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace qorl {

class CycleSteps final : public QWidget {
public:
    CycleSteps(ActionBinding action, const EditorLook::Icons& icons, QWidget* parent = nullptr);
    ~CycleSteps() override;

    // Shows the bound cycle's steps; entries are kept by position, so a field being typed in stays.
    void refresh();

private:
    class StepEntry;

    // Reads the step at index (half left when there is none); writes back the whole cycle.
    ActionBinding stepBinding(std::size_t index);
    void editSteps(const std::function<void(std::vector<Action>&)>& edit);

    ActionBinding action_;
    EditorLook::Icons icons_;
    QVBoxLayout* stepsLayout_ = nullptr;
    std::vector<StepEntry*> entries_;
};

}  // namespace qorl
