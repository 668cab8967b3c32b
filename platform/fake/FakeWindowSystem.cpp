// An in-memory desktop for tests: screens and windows set up by the test, every move recorded.
#include "platform/fake/FakeWindowSystem.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

WindowRef FakeWindowSystem::addFocusedWindow(const Frame& frame, double minWidth, double minHeight) {
    const WindowRef window{nextId_++};
    windowList[window.id] = Window{frame, minWidth, minHeight};
    focus(window);
    return window;
}

WindowRef FakeWindowSystem::openWindow(const Frame& frame, std::string appId, bool placeable) {
    const WindowRef window = addFocusedWindow(frame);
    Window& w = windowList[window.id];
    w.appId = std::move(appId);
    w.placeable = placeable;
    appeared_.call(WindowInfo{window, w.appId, {}, w.placeable});
    return window;
}

void FakeWindowSystem::focus(WindowRef window) {
    std::erase(focusOrder_, window.id);
    focusOrder_.insert(focusOrder_.begin(), window.id);
    focused = window;
}

void FakeWindowSystem::destroy(WindowRef window) {
    windowList.erase(window.id);
    std::erase(focusOrder_, window.id);
    if (focused == window) focused.reset();
    gone_.call(window);
}

std::optional<Frame> FakeWindowSystem::frame(WindowRef window) {
    answerWithWhatWasAsked();
    auto it = windowList.find(window.id);
    if (it == windowList.end() || !it->second.readable) return std::nullopt;
    return it->second.frame;
}

void FakeWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    answerWithWhatWasAsked();
    moves.push_back({window, frame});
    auto it = windowList.find(window.id);
    if (it != windowList.end()) {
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
    if (auto it = windowList.find(move.window.id); it != windowList.end() && it->second.readable && !readBackFails) {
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

std::vector<WindowInfo> FakeWindowSystem::windows() {
    std::vector<WindowInfo> out;
    for (std::uint64_t id : focusOrder_) {
        const Window& w = windowList.at(id);
        out.push_back(WindowInfo{WindowRef{id}, w.appId, {}, w.placeable});
    }
    return out;
}

std::unique_ptr<Subscription> FakeWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl
