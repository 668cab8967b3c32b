// One row of "Layouts": the name, the recorder of its keys, its places numbered with up, down and remove,
// "Add App", its problems, remove.
#pragma once

#include "editor/ConfigEditorModel.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace qorl {

class ProblemList;
class RecorderButton;

class LayoutRow final : public QWidget {
public:
    LayoutRow(ConfigEditorModel& model, RowId id, const EditorLook::Icons& icons, QWidget* parent = nullptr);
    ~LayoutRow() override;

    // Where the keyboard goes when the row is new: the name.
    QWidget* firstControl() const noexcept;
    QWidget* recorderButton() const noexcept;

    // Shows the row as it is now; does nothing when nothing it shows has changed.
    void refresh(const DraftLayout& row, bool isRecording, const std::vector<std::string>& problems);

private:
    class PlaceEntry;

    void editPlaces(const std::function<void(std::vector<AppPlace>&)>& edit);

    ConfigEditorModel& model_;
    RowId id_;
    EditorLook::Icons icons_;
    // What is shown, for the entries' reads and to skip refreshes that change nothing.
    std::optional<DraftLayout> row_;
    bool isRecording_ = false;
    std::vector<std::string> problemTexts_;

    QLineEdit* name_ = nullptr;
    RecorderButton* recorder_ = nullptr;
    QVBoxLayout* placesLayout_ = nullptr;
    std::vector<PlaceEntry*> entries_;  // kept by position, like a cycle's steps
    ProblemList* problems_ = nullptr;
};

}  // namespace qorl
