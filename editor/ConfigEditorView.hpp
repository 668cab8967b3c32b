// The editor window's whole content: load warning, the gaps and the display setting, the shortcut rows, the app
// places and the layouts (or the empty text), and the bottom bar.
#pragma once

#include "editor/ConfigEditorModel.hpp"
#include "editor/EditorLook.hpp"

#include <QWidget>

#include <memory>
#include <unordered_map>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qorl {

class AcrossDisplaysBox;
class AppPlaceRow;
class LayoutRow;
class EditorBottomBar;
class GapsField;
class ShortcutRow;

class ConfigEditorView final : public QWidget {
public:
    // The model must outlive the view.
    explicit ConfigEditorView(ConfigEditorModel& model, QWidget* parent = nullptr);
    ~ConfigEditorView() override;

    // Shows the model as it is now. Called on every change notice of the model.
    void refresh();

    // Where the keyboard starts: the first row's recorder button, or "Add Shortcut" when there are no rows.
    QWidget* firstControl() const;

    // The widget that shows a row, or null.
    ShortcutRow* rowWidget(RowId id) const;
    AppPlaceRow* appPlaceRowWidget(RowId id) const;
    LayoutRow* layoutRowWidget(RowId id) const;

private:
    void placeRows();
    // Scrolls the row into sight once the layout has placed it, and gives the control the keyboard.
    void bringForward(QWidget* row, QWidget* control);

    ConfigEditorModel& model_;
    EditorLook::Icons icons_;
    GapsField* gapsField_ = nullptr;
    AcrossDisplaysBox* acrossDisplays_ = nullptr;
    QStackedWidget* center_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* shortcutsEmpty_ = nullptr;
    QVBoxLayout* appRowsLayout_ = nullptr;
    QLabel* appPlacesEmpty_ = nullptr;
    QVBoxLayout* layoutRowsLayout_ = nullptr;
    QLabel* layoutsEmpty_ = nullptr;
    QPushButton* addFromOpenWindows_ = nullptr;
    EditorBottomBar* bottomBar_ = nullptr;
    std::unordered_map<RowId, ShortcutRow*> rows_;
    std::unordered_map<RowId, AppPlaceRow*> appRows_;
    std::unordered_map<RowId, LayoutRow*> layoutRows_;
    std::unique_ptr<Subscription> subscription_;
};

}  // namespace qorl
