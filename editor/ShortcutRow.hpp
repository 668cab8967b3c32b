// One row of the editor: recorder button, action picker, custom fields or cycle steps, problems, remove.
#pragma once

#include "editor/ActionBinding.hpp"
#include "editor/ConfigEditorModel.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace qorl {

class ActionPicker;
class CustomFields;
class CycleSteps;
class ProblemList;
class RecorderButton;

class ShortcutRow final : public QWidget {
public:
    ShortcutRow(ConfigEditorModel& model, RowId id, const EditorLook::Icons& icons, QWidget* parent = nullptr);

    RowId id() const noexcept { return id_; }
    QWidget* recorderButton() const noexcept;

    // Shows the row as it is now; does nothing when nothing it shows has changed.
    void refresh(const DraftShortcut& row, bool isRecording, const std::vector<std::string>& problems);

private:
    ConfigEditorModel& model_;
    RowId id_;
    EditorLook::Icons icons_;
    ActionBinding actionBinding_;
    // What is shown, for the bindings' reads and to skip refreshes that change nothing.
    std::optional<Action> action_;
    std::string keys_;
    bool isRecording_ = false;
    std::vector<std::string> problemTexts_;
    bool shown_ = false;

    RecorderButton* recorder_ = nullptr;
    ActionPicker* picker_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    // Made on first need (most rows are presets), then kept and hidden when not used.
    CustomFields* custom_ = nullptr;
    CycleSteps* cycle_ = nullptr;
    ProblemList* problems_ = nullptr;
};

}  // namespace qorl
