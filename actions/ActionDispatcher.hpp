// Carries out one shortcut's action on the focused window or a given one, and keeps the per-window memories.
#pragma once

#include "actions/ConfigModels.hpp"
#include "actions/CycleMemory.hpp"
#include "actions/PermissionsGate.hpp"
#include "actions/RestoreMemory.hpp"
#include "actions/WindowMover.hpp"
#include "platform/WindowSystem.hpp"

#include <memory>
#include <optional>

namespace qorl {

// Every failure ends a dispatch silently: no message, no log line, no change to either memory.
// A dispatch never waits for the window: the memories take what it did once the desktop answers, and a
// press that comes before the answer goes on from the frame that was asked for.
class ActionDispatcher {
public:
    // A screen narrower or lower than this (its visible frame) is no display for any action: it cannot hold
    // a window's title bar and a line of its content, and no real display is that small.
    static constexpr double kMinScreenSide = 64;

    explicit ActionDispatcher(WindowSystem& windows);
    ActionDispatcher(const ActionDispatcher&) = delete;
    ActionDispatcher& operator=(const ActionDispatcher&) = delete;

    // Only the binding's action is used. The settings are the configuration's, taken at each press so
    // that a reloaded file counts from the next one.
    void handle(const ShortcutBinding& binding, const PlacementSettings& settings = {});

    // The action on the given window, as a press would carry it out on that window when focused: it counts
    // for restore and cycles alike. With a display (counted from 1 left to right, as next display steps
    // through them; a number past the last means the last), the window is first carried there in proportion,
    // and the action applies on that display. Never carried on across displays: the same place every time.
    void place(WindowRef window, const Action& action, const PlacementSettings& settings = {},
               std::optional<int> display = std::nullopt);

    const RestoreMemory<WindowRef>& restoreMemory() const noexcept { return restoreMemory_; }
    const CycleMemory<WindowRef>& cycleMemory() const noexcept { return cycleMemory_; }

private:
    void dispatch(std::optional<WindowRef> window, const Action& action, const PlacementSettings& settings,
                  std::optional<int> display);

    // Answers that arrive after the dispatcher is gone do nothing.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    WindowSystem& windows_;
    PermissionsGate gate_;
    WindowMover mover_;
    RestoreMemory<WindowRef> restoreMemory_;
    CycleMemory<WindowRef> cycleMemory_;
    // While the window's frame is read, and the move that read answered: its window, and whether it was a
    // cycle's step.
    struct Answered {
        WindowRef window;
        bool cycleStep = false;
    };
    bool reading_ = false;
    std::optional<Answered> answeredInRead_;
    // Declared last, so it ends first: the callback never sees a half-destroyed dispatcher.
    std::unique_ptr<Subscription> windowGone_;
};

}  // namespace qorl
