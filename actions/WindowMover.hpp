// The dispatch's access to the focused window: find it, read its frame, set it, read back what it took.
#pragma once

#include "platform/WindowSystem.hpp"

#include <optional>

namespace qorl {

// Frames here are in desktop coordinates (y down); the dispatch converts them.
class WindowMover {
public:
    explicit WindowMover(WindowSystem& windows) : windows_(windows) {}

    std::optional<WindowRef> focusedWindow() const { return windows_.focusedWindow(); }
    std::optional<Frame> frame(WindowRef window) const { return windows_.frame(window); }
    void setFrame(const Frame& frame, WindowRef window) const { windows_.setFrame(window, frame); }

    // What the window took after setFrame, or `target` when that cannot be read.
    Frame frameTaken(WindowRef window, const Frame& target) const {
        return windows_.frameAfterMove(window).value_or(target);
    }

private:
    WindowSystem& windows_;
};

}  // namespace qorl
