// The bar under the rows: "Add Shortcut", the last save error, "Revert" and "Save".
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <QWidget>

class QLabel;
class QPushButton;

namespace qorl {

class EditorBottomBar final : public QWidget {
public:
    explicit EditorBottomBar(ConfigEditorModel& model, QWidget* parent = nullptr);

    void refresh(const std::optional<std::string>& saveError, bool hasUnsavedChanges, bool canSave);

private:
    QLabel* saveError_ = nullptr;
    QPushButton* revert_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace qorl
