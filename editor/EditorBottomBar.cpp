// Bottom bar: Save answers to Ctrl+S and is enabled only when the rows can be saved; on labwc, which no other
// program may move windows on, a button copies the rows as labwc's own rc.xml elements.
#include "editor/EditorBottomBar.hpp"

#include "config/LabwcExport.hpp"
#include "editor/EditorLook.hpp"
#include "platform/XkbKeyNames.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace qorl {
namespace {

// labwc gives its programs LABWC_PID and, unless the session set one, XDG_CURRENT_DESKTOP "labwc:wlroots".
bool onLabwc() {
    if (std::getenv("LABWC_PID") != nullptr) return true;
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (desktops == nullptr) return false;
    const std::string_view list(desktops);
    for (std::size_t start = 0; start <= list.size();) {
        const auto end = std::min(list.find(':', start), list.size());
        if (list.substr(start, end - start) == "labwc") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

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
    if (onLabwc()) {
        copyForLabwc_ = new QPushButton(QStringLiteral("Copy for labwc"), this);
        copyForLabwc_->setObjectName(QStringLiteral("copyForLabwc"));
        copyForLabwc_->setAutoDefault(false);
        copyForLabwc_->setToolTip(QStringLiteral("Copy these shortcuts and app places as labwc's rc.xml elements, "
                                                 "the text of qorl export labwc"));
        layout->addWidget(copyForLabwc_);
    }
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
    if (copyForLabwc_ != nullptr) {
        // The rows as they are, saved or not: what the file would export once saved.
        connect(copyForLabwc_, &QPushButton::clicked, this, [m] {
            QGuiApplication::clipboard()->setText(
                QString::fromStdString(LabwcExport::rcXml(m->draftConfig(), xkbKeyName)));
        });
    }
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
