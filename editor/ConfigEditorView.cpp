// Root view: the rows of the three lists kept by row id and refreshed in place on each change notice.
#include "editor/ConfigEditorView.hpp"

#include "editor/AcrossDisplaysBox.hpp"
#include "editor/AppPlaceRow.hpp"
#include "editor/EditorBottomBar.hpp"
#include "editor/EditorLook.hpp"
#include "editor/GapsField.hpp"
#include "editor/LayoutRow.hpp"
#include "editor/LoadWarningBanner.hpp"
#include "editor/ShortcutRow.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <unordered_set>
#include <vector>

namespace qorl {
namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A section's title in bold with a line saying what its rows do.
QWidget* sectionHeader(const QString& title, const QString& caption, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 14, 0, 2);
    column->setSpacing(0);
    auto* name = new QLabel(title, header);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* text = new QLabel(caption, header);
    text->setWordWrap(true);
    EditorLook::makeCaption(text);
    EditorLook::makeSecondary(text);
    column->addWidget(name);
    column->addWidget(text);
    return header;
}

QLabel* noRowsText(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(0, 4, 0, 4);
    EditorLook::makeSecondary(label);
    return label;
}

// Row widgets of one list kept by id: the gone ones deleted later, new ones made, all in the model's order.
template <typename Row, typename Draft, typename Make>
void placeRowsOf(const std::vector<Draft>& drafts, std::unordered_map<RowId, Row*>& rows, QVBoxLayout* layout,
                 Make make) {
    std::unordered_set<RowId> current;
    current.reserve(drafts.size());
    for (const Draft& row : drafts) current.insert(row.id);

    for (auto it = rows.begin(); it != rows.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        // Later: the row may hold the button whose click removed it.
        Row* gone = it->second;
        layout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
        it = rows.erase(it);
    }
    for (std::size_t i = 0; i < drafts.size(); ++i) {
        const RowId id = drafts[i].id;
        auto it = rows.find(id);
        if (it == rows.end()) {
            Row* row = make(id);
            row->show();
            it = rows.emplace(id, row).first;
        }
        const int position = static_cast<int>(i);
        if (layout->indexOf(it->second) != position) {
            layout->removeWidget(it->second);
            layout->insertWidget(position, it->second);
        }
    }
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
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(10, 6, 10, 6);
    sections->setSpacing(0);
    const auto rowList = [sections] {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(0);
        sections->addLayout(rows);
        return rows;
    };
    rowsLayout_ = rowList();
    shortcutsEmpty_ = noRowsText(QStringLiteral("No shortcuts yet."), "shortcutsEmpty", content);
    sections->addWidget(shortcutsEmpty_);
    sections->addWidget(sectionHeader(QStringLiteral("App Places"),
                                      QStringLiteral("Each new window of the app is placed when it first appears."),
                                      content));
    appRowsLayout_ = rowList();
    appPlacesEmpty_ = noRowsText(QStringLiteral("No app places yet. Click Add App Place to create one."),
                                 "appPlacesEmpty", content);
    sections->addWidget(appPlacesEmpty_);
    sections->addWidget(sectionHeader(QStringLiteral("Layouts"),
                                      QStringLiteral("The keys place every open window of the listed apps at once."),
                                      content));
    layoutRowsLayout_ = rowList();
    layoutsEmpty_ = noRowsText(QStringLiteral("No layouts yet. Click Add Layout to create one."), "layoutsEmpty", content);
    sections->addWidget(layoutsEmpty_);
    // Under the layouts, since it makes one: the windows as they are when it is clicked.
    addFromOpenWindows_ = new QPushButton(QStringLiteral("Add from Open Windows"), content);
    addFromOpenWindows_->setObjectName(QStringLiteral("addFromOpenWindows"));
    addFromOpenWindows_->setToolTip(QStringLiteral("A new layout of the open windows, each where it is now."));
    addFromOpenWindows_->setVisible(model_.canAddFromOpenWindows());
    sections->addWidget(addFromOpenWindows_, 0, Qt::AlignLeft);
    connect(addFromOpenWindows_, &QPushButton::clicked, this, [this] {
        model_.addLayoutFromOpenWindows();
        LayoutRow* row = layoutRowWidget(model_.layouts().back().id);
        bringForward(row, row ? row->firstControl() : nullptr);
    });
    sections->addStretch(1);
    list_->setWidget(content);
    center_->addWidget(list_);
    layout->addWidget(center_, 1);

    layout->addWidget(divider(this));
    bottomBar_ = new EditorBottomBar(model_, icons_, this);
    layout->addWidget(bottomBar_);
    connect(bottomBar_->addButton(), &QPushButton::clicked, this, [this] {
        model_.addShortcut();
        ShortcutRow* row = rowWidget(model_.shortcuts().back().id);
        bringForward(row, row ? row->recorderButton() : nullptr);
    });
    connect(bottomBar_->addAppPlaceButton(), &QPushButton::clicked, this, [this] {
        model_.addAppPlace();
        AppPlaceRow* row = appPlaceRowWidget(model_.appPlaces().back().id);
        bringForward(row, row ? row->firstControl() : nullptr);
    });
    connect(bottomBar_->addLayoutButton(), &QPushButton::clicked, this, [this] {
        model_.addLayout();
        LayoutRow* row = layoutRowWidget(model_.layouts().back().id);
        bringForward(row, row ? row->firstControl() : nullptr);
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

AppPlaceRow* ConfigEditorView::appPlaceRowWidget(RowId id) const {
    const auto it = appRows_.find(id);
    return it == appRows_.end() ? nullptr : it->second;
}

LayoutRow* ConfigEditorView::layoutRowWidget(RowId id) const {
    const auto it = layoutRows_.find(id);
    return it == layoutRows_.end() ? nullptr : it->second;
}

void ConfigEditorView::refresh() {
    const auto& shortcuts = model_.shortcuts();
    const auto problems = model_.problemsOfAllRows();
    const bool hasUnsavedChanges = model_.hasUnsavedChanges();
    bool anyProblem = false;
    for (const auto& list : problems) anyProblem = anyProblem || !list.empty();

    const auto& appPlaces = model_.appPlaces();
    const auto appProblems = model_.problemsOfAllAppPlaces();
    for (const auto& list : appProblems) anyProblem = anyProblem || !list.empty();
    const auto& layouts = model_.layouts();
    const auto layoutProblems = model_.problemsOfAllLayouts();
    for (const auto& list : layoutProblems) anyProblem = anyProblem || !list.empty();

    placeRows();
    const auto recording = model_.recordingId();
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        rows_.at(shortcuts[i].id)->refresh(shortcuts[i], recording == shortcuts[i].id, problems[i]);
    }
    for (std::size_t i = 0; i < appPlaces.size(); ++i) appRows_.at(appPlaces[i].id)->refresh(appPlaces[i], appProblems[i]);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        layoutRows_.at(layouts[i].id)->refresh(layouts[i], recording == layouts[i].id, layoutProblems[i]);
    }
    shortcutsEmpty_->setVisible(shortcuts.empty());
    appPlacesEmpty_->setVisible(appPlaces.empty());
    layoutsEmpty_->setVisible(layouts.empty());
    const bool noRows = shortcuts.empty() && appPlaces.empty() && layouts.empty();
    center_->setCurrentWidget(noRows ? static_cast<QWidget*>(emptyText_) : list_);
    gapsField_->refresh();
    acrossDisplays_->refresh();
    // canSave by the same rule as the model's, from the problems already found.
    anyProblem = anyProblem || model_.gapsProblem().has_value();
    bottomBar_->refresh(model_.saveError(), hasUnsavedChanges, hasUnsavedChanges && !anyProblem);
}

void ConfigEditorView::bringForward(QWidget* row, QWidget* control) {
    if (!row) return;
    control->setFocus(Qt::OtherFocusReason);
    // A row added just now has its place only once its labels are shown and the nested layouts (row,
    // list, scroll area) have run, each pass asking for the next: after the pending events, and then
    // every layout request at once.
    QTimer::singleShot(0, this, [this, row = QPointer<QWidget>(row)] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (row) list_->ensureWidgetVisible(row);
    });
}

void ConfigEditorView::placeRows() {
    QWidget* content = list_->widget();
    placeRowsOf(model_.shortcuts(), rows_, rowsLayout_,
                [&](RowId id) { return new ShortcutRow(model_, id, icons_, content); });
    placeRowsOf(model_.appPlaces(), appRows_, appRowsLayout_,
                [&](RowId id) { return new AppPlaceRow(model_, id, icons_, content); });
    placeRowsOf(model_.layouts(), layoutRows_, layoutRowsLayout_,
                [&](RowId id) { return new LayoutRow(model_, id, icons_, content); });
}

}  // namespace qorl
