// One row of "App Places": the place's fields, its problems, remove.
#pragma once

#include "editor/ConfigEditorModel.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace qorl {

class PlaceFields;
class ProblemList;

class AppPlaceRow final : public QWidget {
public:
    AppPlaceRow(ConfigEditorModel& model, RowId id, const EditorLook::Icons& icons, QWidget* parent = nullptr);

    // Where the keyboard goes when the row is new: the app id.
    QWidget* firstControl() const noexcept;

    // Shows the row as it is now; does nothing when nothing it shows has changed.
    void refresh(const DraftAppPlace& row, const std::vector<std::string>& problems);

private:
    ConfigEditorModel& model_;
    RowId id_;
    // What is shown, for the fields' reads and to skip refreshes that change nothing.
    std::optional<AppPlace> place_;
    std::vector<std::string> problemTexts_;
    PlaceFields* fields_ = nullptr;
    ProblemList* problems_ = nullptr;
};

}  // namespace qorl
