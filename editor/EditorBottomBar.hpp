// The bar under the rows: "Add Shortcut", "Add App Place", "Add Layout", on labwc "Copy for labwc", the last save
// error, "Revert" and "Save".
#pragma once

#include "editor/ConfigEditorModel.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace qorl {

class EditorBottomBar final : public QWidget {
public:
    EditorBottomBar(ConfigEditorModel& model, const EditorLook::Icons& icons, QWidget* parent = nullptr);

    void refresh(const std::optional<std::string>& saveError, bool hasUnsavedChanges, bool canSave);

    // Wired by the view, which also brings the new row into sight.
    QPushButton* addButton() const noexcept { return add_; }
    QPushButton* addAppPlaceButton() const noexcept { return addAppPlace_; }
    QPushButton* addLayoutButton() const noexcept { return addLayout_; }

private:
    QPushButton* add_ = nullptr;
    QPushButton* addAppPlace_ = nullptr;
    QPushButton* addLayout_ = nullptr;
    QPushButton* copyForLabwc_ = nullptr;
    QLabel* saveError_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace qorl
