// The button that shows a row's shortcut and records a new one.
#pragma once

#include "editor/ConfigEditorModel.hpp"

#include <QPushButton>

#include <string>

namespace qorl {

// "Press keys…" while recording, "Record Shortcut" for empty keys, the keys as typed when they do not
// parse, and the desktop's words for them otherwise ("Ctrl+Super+←").
QString recorderTitle(const std::string& keys, bool isRecording);

class RecorderButton final : public QPushButton {
public:
    RecorderButton(ConfigEditorModel& model, RowId id, QWidget* parent = nullptr);

    void refresh(const std::string& keys, bool isRecording);

private:
    ConfigEditorModel& model_;
    RowId id_;
    bool isRecording_ = false;
};

}  // namespace qorl
