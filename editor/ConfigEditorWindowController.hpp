// Owns the editor window and its model; asks before closing with unsaved changes and reports the close.
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace qorl {

class ConfigEditorView;

class ConfigEditorWindowController {
public:
    // Builds the 760 × 480 window "Quoril Shortcuts", centred, showing the model. onClose runs once
    // the window has closed, from the event loop, so it may destroy this controller.
    ConfigEditorWindowController(std::unique_ptr<ConfigEditorModel> model, std::function<void()> onClose);
    ~ConfigEditorWindowController();

    ConfigEditorWindowController(const ConfigEditorWindowController&) = delete;
    ConfigEditorWindowController& operator=(const ConfigEditorWindowController&) = delete;

    ConfigEditorModel& model() noexcept { return *model_; }
    QWidget* window() const noexcept;

    // Shows the window, or brings it to the front, and gives it the keyboard (at first on the first row).
    void showWindow();

    // The question shown while a close waits for an answer, or null.
    QMessageBox* closeQuestion() const;

private:
    class Window;

    // true when the window may close now; otherwise the question is shown and the window stays.
    bool windowShouldClose();
    void windowWillClose();
    void answered(int response);

    std::unique_ptr<ConfigEditorModel> model_;
    std::function<void()> onClose_;
    std::unique_ptr<Window> window_;  // destroyed first: its views observe the model
    ConfigEditorView* view_ = nullptr;
};

}  // namespace qorl
