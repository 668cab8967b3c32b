// An in-memory desktop for tests: screens and windows set up by the test, every move recorded.
#include "platform/fake/FakeWindowSystem.hpp"

#include <algorithm>

namespace qorl {

struct FakeWindowSystem::Subscribers {
    std::map<int, std::function<void(WindowRef)>> byId;
    int nextId = 0;
};

namespace {

class EndOnDestruction final : public Subscription {
public:
    explicit EndOnDestruction(std::function<void()> end) : end_(std::move(end)) {}
    ~EndOnDestruction() override { end_(); }

private:
    std::function<void()> end_;
};

}  // namespace

WindowRef FakeWindowSystem::addFocusedWindow(const Frame& frame, double minWidth, double minHeight) {
    const WindowRef window{nextId_++};
    windows[window.id] = Window{frame, minWidth, minHeight};
    focused = window;
    return window;
}

void FakeWindowSystem::destroy(WindowRef window) {
    windows.erase(window.id);
    if (focused == window) focused.reset();
    if (!subscribers_) return;
    auto current = subscribers_->byId;
    for (auto& [id, gone] : current) gone(window);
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
    if (!subscribers_) subscribers_ = std::make_shared<Subscribers>();
    const int id = subscribers_->nextId++;
    subscribers_->byId.emplace(id, std::move(gone));
    std::weak_ptr<Subscribers> weak = subscribers_;
    return std::make_unique<EndOnDestruction>([weak, id] {
        if (auto subscribers = weak.lock()) subscribers->byId.erase(id);
    });
}

}  // namespace qorl
