// The dispatch's access to the focused window: find it, read its frame, set it, hear what it took.
#pragma once

#include "platform/WindowSystem.hpp"

#include <optional>
#include <utility>

namespace qorl {

// Frames here are in desktop coordinates (y down); the dispatch converts them.
class WindowMover {
public:
    explicit WindowMover(WindowSystem& windows) : windows_(windows) {}

    std::optional<WindowRef> focusedWindow() const { return windows_.focusedWindow(); }
    std::optional<Frame> frame(WindowRef window) const { return windows_.frame(window); }
    // Asks for the frame and returns at once; `answer` gets what the window took (see WindowSystem).
    void setFrame(const Frame& frame, WindowRef window, WindowSystem::MoveAnswer answer) const {
        windows_.setFrame(window, frame, std::move(answer));
    }

private:
    WindowSystem& windows_;
};

}  // namespace qorl
