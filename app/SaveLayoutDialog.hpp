// The small window of "Save Windows as Layout…": the new layout's name and, if wanted, its keys.
#pragma once

#include "app/LayoutSaving.hpp"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qorl {

// Saves through the saver it is given (the windows as they were when the item was chosen). A name a layout
// has already is asked about in the window itself: the button becomes "Replace" until the name changes. Any
// other refusal is shown in red and the window stays open; a save closes it.
class SaveLayoutDialog final : public QDialog {
public:
    explicit SaveLayoutDialog(LayoutSaver saver, QWidget* parent = nullptr);

private:
    void save();
    void nameChanged();

    LayoutSaver saver_;
    QLineEdit* name_;
    QLineEdit* keys_;
    QLabel* problem_;
    QPushButton* save_;
    bool replacing_ = false;
};

}  // namespace qorl
