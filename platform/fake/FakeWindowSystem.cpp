// An in-memory desktop for tests: screens and windows set up by the test, every move recorded.
#include "platform/fake/FakeWindowSystem.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qorl {

WindowRef FakeWindowSystem::addFocusedWindow(const Frame& frame, double minWidth, double minHeight) {
    const WindowRef window{nextId_++};
    windows[window.id] = Window{frame, minWidth, minHeight};
    focused = window;
    return window;
}

void FakeWindowSystem::destroy(WindowRef window) {
    windows.erase(window.id);
    if (focused == window) focused.reset();
    gone_.call(window);
}

std::optional<Frame> FakeWindowSystem::frame(WindowRef window) {
    answerWithWhatWasAsked();
    auto it = windows.find(window.id);
    if (it == windows.end() || !it->second.readable) return std::nullopt;
    return it->second.frame;
}

void FakeWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    answerWithWhatWasAsked();
    moves.push_back({window, frame});
    auto it = windows.find(window.id);
    if (it != windows.end()) {
        Window& w = it->second;
        w.frame = {frame.x, frame.y, std::max(frame.width, w.minWidth), std::max(frame.height, w.minHeight)};
    }
    unanswered_ = Unanswered{window, frame, std::move(answer)};
    if (!answersLater) answerMove();
}

bool FakeWindowSystem::answerMove() {
    if (!unanswered_) return false;
    Unanswered move = std::move(*unanswered_);
    unanswered_.reset();
    std::optional<Frame> taken;
    if (auto it = windows.find(move.window.id); it != windows.end() && it->second.readable && !readBackFails) {
        taken = it->second.frame;
    }
    if (move.answer) move.answer(taken);
    return true;
}

void FakeWindowSystem::answerWithWhatWasAsked() {
    if (!unanswered_) return;
    Unanswered move = std::move(*unanswered_);
    unanswered_.reset();
    if (move.answer) move.answer(move.asked);
}

std::unique_ptr<Subscription> FakeWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

}  // namespace qorl
