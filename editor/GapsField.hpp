// The gaps between windows, typed in pixels above the rows, with their problem in red.
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace qorl {

class GapsField final : public QWidget {
public:
    // The model must outlive the field.
    explicit GapsField(ConfigEditorModel& model, QWidget* parent = nullptr);

    // Shows the model's gaps and their problem, leaving alone text that is being typed into.
    void refresh();

    // Puts another setting on the gaps' line, after the unit, so that the settings take one line.
    void addToLine(QWidget* widget);

private:
    void typed();
    void showValue(bool evenWhileTyping);

    ConfigEditorModel& model_;
    QHBoxLayout* line_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace qorl
