// Bottom bar: Save answers to Ctrl+S and is enabled only when the rows can be saved.
#include "editor/EditorBottomBar.hpp"

#include "editor/EditorLook.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <string>

namespace qorl {

EditorBottomBar::EditorBottomBar(ConfigEditorModel& model, const EditorLook::Icons& icons, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("bottomBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    add_ = new QPushButton(icons.plus, QStringLiteral("Add Shortcut"), this);
    add_->setObjectName(QStringLiteral("addShortcut"));
    add_->setAutoDefault(false);
    layout->addWidget(add_);
    addAppPlace_ = new QPushButton(icons.plus, QStringLiteral("Add App Place"), this);
    addAppPlace_->setObjectName(QStringLiteral("addAppPlace"));
    addAppPlace_->setAutoDefault(false);
    addAppPlace_->setToolTip(QStringLiteral("Place each new window of an app"));
    layout->addWidget(addAppPlace_);
    addLayout_ = new QPushButton(icons.plus, QStringLiteral("Add Layout"), this);
    addLayout_->setObjectName(QStringLiteral("addLayout"));
    addLayout_->setAutoDefault(false);
    addLayout_->setToolTip(QStringLiteral("Place several apps with one shortcut"));
    layout->addWidget(addLayout_);
    layout->addStretch(1);

    saveError_ = new QLabel(this);
    saveError_->setObjectName(QStringLiteral("saveError"));
    saveError_->setWordWrap(true);
    saveError_->setTextFormat(Qt::PlainText);
    saveError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EditorLook::makeRed(saveError_);
    saveError_->hide();
    layout->addWidget(saveError_, 1);

    revert_ = new QPushButton(QStringLiteral("Revert"), this);
    revert_->setObjectName(QStringLiteral("revert"));
    revert_->setAutoDefault(false);
    layout->addWidget(revert_);

    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("save"));
    save_->setAutoDefault(false);
    save_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    layout->addWidget(save_);

    ConfigEditorModel* m = &model;
    connect(revert_, &QPushButton::clicked, this, [m] { m->revert(); });
    connect(save_, &QPushButton::clicked, this, [m] { m->save(); });
}

void EditorBottomBar::refresh(const std::optional<std::string>& saveError, bool hasUnsavedChanges, bool canSave) {
    if (saveError) {
        const QString text = QString::fromStdString(*saveError);
        if (saveError_->text() != text) saveError_->setText(text);
    }
    saveError_->setVisible(saveError.has_value());
    revert_->setEnabled(hasUnsavedChanges);
    save_->setEnabled(canSave);
}

}  // namespace qorl
