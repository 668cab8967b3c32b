// The small window of "Save Windows as Layout…": the new layout's name and, if wanted, its keys.
#include "app/SaveLayoutDialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace qorl {

SaveLayoutDialog::SaveLayoutDialog(LayoutSaver saver, QWidget* parent)
    : QDialog(parent), saver_(std::move(saver)), name_(new QLineEdit), keys_(new QLineEdit), problem_(new QLabel) {
    setWindowTitle(QStringLiteral("Save Windows as Layout"));
    name_->setObjectName(QStringLiteral("layoutName"));
    name_->setPlaceholderText(QStringLiteral("work"));
    keys_->setObjectName(QStringLiteral("layoutKeys"));
    keys_->setPlaceholderText(QStringLiteral("none, or as in the config file: ctrl+alt+1"));
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #c62828"));
    problem_->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), name_);
    form->addRow(QStringLiteral("Keys:"), keys_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    save_ = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The open windows, where they are now, become a new layout.")));
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &SaveLayoutDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(name_, &QLineEdit::textEdited, this, &SaveLayoutDialog::nameChanged);
}

void SaveLayoutDialog::save() {
    const auto saved = saver_(LayoutSaveRequest{name_->text().toStdString(), keys_->text().trimmed().toStdString(), replacing_});
    if (saved) {
        accept();
        return;
    }
    QString text = QString::fromStdString(saved.error().text);
    if (saved.error().kind == LayoutSaveRefusal::Kind::nameTaken) {
        replacing_ = true;
        save_->setText(QStringLiteral("Replace"));
        text += QStringLiteral(" Replace it with these windows, or choose another name.");
    }
    problem_->setText(text);
    problem_->show();
}

void SaveLayoutDialog::nameChanged() {
    if (!replacing_) return;
    // Another name is asked about afresh.
    replacing_ = false;
    save_->setText(QStringLiteral("Save"));
    problem_->hide();
}

}  // namespace qorl
