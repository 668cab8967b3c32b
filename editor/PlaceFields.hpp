// The fields of one app place: the app id, the action (with its custom fields or cycle steps), the display and,
// in a layout, whether to start the app.
#pragma once

#include "actions/ConfigModels.hpp"
#include "editor/ActionBinding.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace qorl {

class ActionPicker;
class CustomFields;
class CycleSteps;

// A two-way reference to a place held in the model: an app place row, or one place of a layout.
struct PlaceBinding {
    std::function<AppPlace()> get;
    std::function<void(AppPlace)> set;  // changes the model, which then refreshes the views
};

class PlaceFields final : public QWidget {
public:
    PlaceFields(PlaceBinding place, bool withLaunch, const EditorLook::Icons& icons, QWidget* parent = nullptr);

    QLineEdit* appField() const noexcept { return app_; }

    // Shows the bound place; text being typed stays as it is.
    void refresh();

private:
    void edit(const std::function<void(AppPlace&)>& change);

    PlaceBinding place_;
    ActionBinding action_;
    EditorLook::Icons icons_;
    QVBoxLayout* column_ = nullptr;
    QLineEdit* app_ = nullptr;
    ActionPicker* picker_ = nullptr;
    QSpinBox* display_ = nullptr;
    QCheckBox* launch_ = nullptr;
    // Made on first need, as in a shortcut row.
    CustomFields* custom_ = nullptr;
    CycleSteps* cycle_ = nullptr;
};

}  // namespace qorl
