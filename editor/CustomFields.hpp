// The four fields of a custom rectangle, X, Y, Width and Height, shown and typed as percentages.
#pragma once

#include "editor/ActionBinding.hpp"

#include <QWidget>

#include <array>

class QLineEdit;

namespace qorl {

class CustomFields final : public QWidget {
public:
    explicit CustomFields(ActionBinding action, QWidget* parent = nullptr);

    // Shows the bound rectangle, leaving alone a field whose text already says its value or that
    // is being typed into.
    void refresh();

private:
    struct Field {
        QLineEdit* edit = nullptr;
        double Action::CustomRect::*member = nullptr;
    };
    void typed(const Field& field);
    void showValue(const Field& field, bool evenWhileTyping);

    ActionBinding action_;
    std::array<Field, 4> fields_;
};

}  // namespace qorl
