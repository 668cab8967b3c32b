// Root view: row widgets kept by row id and refreshed in place on each change notice.
#include "editor/ConfigEditorView.hpp"

#include "editor/AcrossDisplaysBox.hpp"
#include "editor/EditorBottomBar.hpp"
#include "editor/EditorLook.hpp"
#include "editor/GapsField.hpp"
#include "editor/LoadWarningBanner.hpp"
#include "editor/ShortcutRow.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <unordered_set>

namespace qorl {
namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

ConfigEditorView::ConfigEditorView(ConfigEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), icons_(EditorLook::icons(this)) {
    setObjectName(QStringLiteral("configEditorView"));
    setMinimumSize(640, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (const auto& warning = model_.loadWarning()) {
        layout->addWidget(new LoadWarningBanner(*warning, icons_, this));
        layout->addWidget(divider(this));
    }

    gapsField_ = new GapsField(model_, this);
    acrossDisplays_ = new AcrossDisplaysBox(model_, gapsField_);
    gapsField_->addToLine(acrossDisplays_);
    layout->addWidget(gapsField_);
    layout->addWidget(divider(this));

    center_ = new QStackedWidget(this);
    emptyText_ = new QLabel(QStringLiteral("No shortcuts yet. Click Add Shortcut to create one."), center_);
    emptyText_->setObjectName(QStringLiteral("emptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    EditorLook::makeSecondary(emptyText_);
    center_->addWidget(emptyText_);

    list_ = new QScrollArea(center_);
    list_->setObjectName(QStringLiteral("shortcutList"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFocusPolicy(Qt::NoFocus);  // the keyboard goes to the rows' controls, which scroll into view
    auto* content = new QWidget(list_);
    rowsLayout_ = new QVBoxLayout(content);
    rowsLayout_->setContentsMargins(10, 6, 10, 6);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    list_->setWidget(content);
    center_->addWidget(list_);
    layout->addWidget(center_, 1);

    layout->addWidget(divider(this));
    bottomBar_ = new EditorBottomBar(model_, icons_, this);
    layout->addWidget(bottomBar_);
    connect(bottomBar_->addButton(), &QPushButton::clicked, this, [this] {
        model_.addShortcut();
        bringForward(model_.shortcuts().back().id);
    });

    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

ConfigEditorView::~ConfigEditorView() = default;

QWidget* ConfigEditorView::firstControl() const {
    const auto& shortcuts = model_.shortcuts();
    if (shortcuts.empty()) return bottomBar_->addButton();
    return rowWidget(shortcuts.front().id)->recorderButton();
}

ShortcutRow* ConfigEditorView::rowWidget(RowId id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

void ConfigEditorView::refresh() {
    const auto& shortcuts = model_.shortcuts();
    const auto problems = model_.problemsOfAllRows();
    const bool hasUnsavedChanges = model_.hasUnsavedChanges();
    bool anyProblem = false;
    for (const auto& list : problems) anyProblem = anyProblem || !list.empty();

    placeRows();
    const auto recording = model_.recordingId();
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        rows_.at(shortcuts[i].id)->refresh(shortcuts[i], recording == shortcuts[i].id, problems[i]);
    }
    center_->setCurrentWidget(shortcuts.empty() ? static_cast<QWidget*>(emptyText_) : list_);
    gapsField_->refresh();
    acrossDisplays_->refresh();
    // canSave by the same rule as the model's, from the problems already found.
    anyProblem = anyProblem || model_.gapsProblem().has_value();
    bottomBar_->refresh(model_.saveError(), hasUnsavedChanges, hasUnsavedChanges && !anyProblem);
}

void ConfigEditorView::bringForward(RowId id) {
    ShortcutRow* row = rowWidget(id);
    if (!row) return;
    row->recorderButton()->setFocus(Qt::OtherFocusReason);
    // A row added just now has its place only once its labels are shown and the nested layouts (row,
    // list, scroll area) have run, each pass asking for the next: after the pending events, and then
    // every layout request at once.
    QTimer::singleShot(0, this, [this, row = QPointer<ShortcutRow>(row)] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (row) list_->ensureWidgetVisible(row);
    });
}

void ConfigEditorView::placeRows() {
    const auto& shortcuts = model_.shortcuts();
    std::unordered_set<RowId> current;
    current.reserve(shortcuts.size());
    for (const DraftShortcut& row : shortcuts) current.insert(row.id);

    for (auto it = rows_.begin(); it != rows_.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the row may hold the button whose click removed it.
        ShortcutRow* gone = it->second;
        rowsLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        it = rows_.erase(it);
    }
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        const RowId id = shortcuts[i].id;
        auto it = rows_.find(id);
        if (it == rows_.end()) {
            auto* row = new ShortcutRow(model_, id, icons_, rowsLayout_->parentWidget());
            row->show();
            it = rows_.emplace(id, row).first;
        }
        const int position = static_cast<int>(i);
        if (rowsLayout_->indexOf(it->second) != position) {
            rowsLayout_->removeWidget(it->second);
            rowsLayout_->insertWidget(position, it->second);
        }
    }
}

}  // namespace qorl
