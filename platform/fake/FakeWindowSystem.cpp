// An in-memory desktop for tests: screens and windows set up by the test, every move recorded.
#include "platform/fake/FakeWindowSystem.hpp"

#include <algorithm>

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
    auto it = windows.find(window.id);
    if (it == windows.end() || !it->second.readable) return std::nullopt;
    return it->second.frame;
}

void FakeWindowSystem::setFrame(WindowRef window, const Frame& frame) {
    moves.push_back({window, frame});
    auto it = windows.find(window.id);
    if (it == windows.end()) return;
    Window& w = it->second;
    w.frame = {frame.x, frame.y, std::max(frame.width, w.minWidth), std::max(frame.height, w.minHeight)};
}

std::optional<Frame> FakeWindowSystem::frameAfterMove(WindowRef window) {
    if (readBackFails) return std::nullopt;
    return frame(window);
}

std::unique_ptr<Subscription> FakeWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

}  // namespace qorl
