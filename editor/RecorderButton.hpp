// The button that shows a row's shortcut and records a new one.
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <QPushButton>

#include <string>

namespace qorl {

// "Press keys…" while recording, "Record Shortcut" for empty keys, the keys as typed (at most their
// first 60 characters) when they do not parse, and the desktop's words for them otherwise ("Ctrl+Super+←").
QString recorderTitle(const std::string& keys, bool isRecording);

class RecorderButton final : public QPushButton {
public:
    RecorderButton(ConfigEditorModel& model, RowId id, QWidget* parent = nullptr);

    void refresh(const std::string& keys, bool isRecording);

private:
    // The button's width for a title, and the width its title has inside the button.
    int widthFor(const QString& title) const;
    int textWidth() const;

    ConfigEditorModel& model_;
    RowId id_;
    bool isRecording_ = false;
};

}  // namespace qorl
