// The checkbox that lets a repeated half or quarter carry the window on to the next display.
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <QCheckBox>

namespace qorl {

class AcrossDisplaysBox final : public QCheckBox {
public:
    // The model must outlive the box.
    explicit AcrossDisplaysBox(ConfigEditorModel& model, QWidget* parent = nullptr);

    // Shows the model's setting.
    void refresh();

private:
    ConfigEditorModel& model_;
};

}  // namespace qorl
