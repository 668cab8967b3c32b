// Carries out one shortcut's action on the focused window, and keeps the per-window memories.
#include "actions/ActionDispatcher.hpp"

#include "actions/AcrossDisplays.hpp"
#include "actions/ActionResolver.hpp"
#include "actions/CoordinateConverter.hpp"
#include "actions/WholePixels.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qorl {

namespace {

struct Point {
    double x;
    double y;
};

// The left and bottom edges belong to the frame, the right and top edges do not.
bool contains(const Frame& frame, Point p) {
    return minX(frame) <= p.x && p.x < maxX(frame) && minY(frame) <= p.y && p.y < maxY(frame);
}

// The first screen whose full frame holds the point, else the first screen.
std::size_t screenHolding(const std::vector<Screen>& screens, Point p) {
    auto it = std::find_if(screens.begin(), screens.end(), [&](const Screen& s) { return contains(s.frame, p); });
    return it == screens.end() ? 0 : static_cast<std::size_t>(it - screens.begin());
}

// The window's place on the neighbouring screen, in proportion, screens ordered left to right; a
// placement with gaps lands on the same placement there.
Frame onNeighbouringScreen(std::vector<Screen> screens, const Frame& current, Point centre, int direction,
                           double gaps) {
    std::stable_sort(screens.begin(), screens.end(),
                     [](const Screen& a, const Screen& b) { return minX(a.frame) < minX(b.frame); });
    const auto n = static_cast<std::ptrdiff_t>(screens.size());
    std::ptrdiff_t s = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (contains(screens[static_cast<std::size_t>(i)].visibleFrame, centre)) {
            s = i;
            break;
        }
    }
    const std::ptrdiff_t t = ((s + direction) % n + n) % n;
    const Frame& from = screens[static_cast<std::size_t>(s)].visibleFrame;
    const Frame& to = screens[static_cast<std::size_t>(t)].visibleFrame;
    return *ActionResolver::rect(ActionResolver::asCustom(current, from, gaps), to, gaps);
}

}  // namespace

ActionDispatcher::ActionDispatcher(WindowSystem& windows)
    : windows_(windows), gate_(windows), mover_(windows), windowGone_(windows.onWindowGone([this](WindowRef window) {
          // Window ids are given out again: what is known of a destroyed window must not reach the next one.
          restoreMemory_.forget(window);
          cycleMemory_.forget(window);
      })) {}

void ActionDispatcher::handle(const ShortcutBinding& binding, const PlacementSettings& settings) {
    const Action& action = binding.action;
    const double gaps = settings.gaps;
    if (!gate_.isTrusted()) return;
    struct OneAction {
        WindowSystem& windows;
        explicit OneAction(WindowSystem& w) : windows(w) { windows.beginAction(); }
        ~OneAction() { windows.endAction(); }
    } oneAction(windows_);

    std::vector<Screen> screens = windows_.screens();
    if (screens.empty()) return;
    const double h = screens.front().frame.height;
    for (Screen& s : screens) {
        s.frame = CoordinateConverter::convert(s.frame, h);
        s.visibleFrame = CoordinateConverter::convert(s.visibleFrame, h);
    }

    const std::optional<WindowRef> window = mover_.focusedWindow();
    if (!window) return;
    const std::optional<Frame> read = mover_.frame(*window);
    if (!read) return;
    const Frame current = CoordinateConverter::convert(*read, h);
    const Point centre{midX(current), midY(current)};

    std::optional<std::size_t> cycleStep;
    Frame target;
    const Frame* visible = nullptr;  // the screen area of a placement
    switch (action.kind()) {
    case Action::Kind::cycle: {
        visible = &screens[screenHolding(screens, centre)].visibleFrame;
        const std::vector<Action>& steps = action.steps();
        cycleStep = ActionResolver::nextCycleStep(steps, current, *visible,
                                                  cycleMemory_.lastStep(*window, steps, current), gaps);
        if (!cycleStep) return;
        const std::optional<Frame> place = ActionResolver::rect(steps[*cycleStep], *visible, gaps);
        if (!place) return;
        target = *place;
        break;
    }
    case Action::Kind::nextScreen:
    case Action::Kind::previousScreen:
        target = onNeighbouringScreen(std::move(screens), current, centre,
                                      action.kind() == Action::Kind::nextScreen ? 1 : -1, gaps);
        break;
    case Action::Kind::restore: {
        const auto entry = restoreMemory_.take(*window);
        if (!entry) return;
        mover_.setFrame(CoordinateConverter::convert(entry->original, h), *window, {});
        return;
    }
    default: {
        const std::size_t from = screenHolding(screens, centre);
        if (settings.acrossDisplays) {
            if (const auto carried = AcrossDisplays::carried(action, current, screens, from, gaps)) {
                visible = &screens[carried->screen].visibleFrame;
                target = carried->frame;
                break;
            }
        }
        visible = &screens[from].visibleFrame;
        target = ActionResolver::targetRect(action, current, *visible, gaps);
        break;
    }
    }
    // A window is never asked to be empty: a hand-written size of zero keeps one pixel on the screen.
    if (visible) target = WholePixels::atLeastOnePixelInside(target, *visible);

    const Frame asked = CoordinateConverter::convert(target, h);
    std::optional<CycleMemory<WindowRef>::Entry> cycleEntry;
    if (cycleStep) cycleEntry = CycleMemory<WindowRef>::Entry{action.steps(), *cycleStep, target};
    mover_.setFrame(asked, *window,
                    [this, alive = std::weak_ptr<int>(lifetime_), window = *window, current, asked, h,
                     cycleEntry = std::move(cycleEntry)](std::optional<Frame> answer) mutable {
                        if (!alive.lock()) return;
                        const Frame taken = CoordinateConverter::convert(answer.value_or(asked), h);
                        restoreMemory_.recordMove(window, current, taken);
                        if (cycleEntry) {
                            cycleEntry->applied = taken;
                            cycleMemory_.record(window, std::move(*cycleEntry));
                        }
                    });
}

}  // namespace qorl
