// Carries out one shortcut's action on the focused window or a given one, and keeps the per-window memories.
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

// The screens a window could use: neither side of the visible frame under kMinScreenSide. RandR lets anyone
// declare a monitor of one pixel, which no window fits and whose quarters are empty; taken as a display, it
// would shrink the window to nothing on next display or across displays. When every screen is that small,
// all are kept, so that a tiny desktop still gets its placements.
std::vector<Screen> usable(std::vector<Screen> screens) {
    const auto tooSmall = [](const Screen& s) {
        return s.visibleFrame.width < ActionDispatcher::kMinScreenSide ||
               s.visibleFrame.height < ActionDispatcher::kMinScreenSide;
    };
    if (!std::all_of(screens.begin(), screens.end(), tooSmall)) std::erase_if(screens, tooSmall);
    return screens;
}

// The screens' indices left to right, as next screen steps through them.
std::vector<std::size_t> leftToRight(const std::vector<Screen>& screens) {
    std::vector<std::size_t> order(screens.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return minX(screens[a].frame) < minX(screens[b].frame); });
    return order;
}

// The window's place on another screen's visible frame, in proportion to where it is on this one; a placement
// with gaps lands on the same placement there.
std::optional<Frame> inProportion(const Frame& current, const Frame& from, const Frame& to, double gaps) {
    return ActionResolver::rect(ActionResolver::asCustom(current, from, gaps), to, gaps);
}

// The window's place on the neighbouring screen, in proportion, screens ordered left to right.
Frame onNeighbouringScreen(const std::vector<Screen>& screens, const Frame& current, Point centre, int direction,
                           double gaps) {
    const std::vector<std::size_t> order = leftToRight(screens);
    const auto n = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t s = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (contains(screens[order[static_cast<std::size_t>(i)]].visibleFrame, centre)) {
            s = i;
            break;
        }
    }
    const std::ptrdiff_t t = ((s + direction) % n + n) % n;
    const Frame& from = screens[order[static_cast<std::size_t>(s)]].visibleFrame;
    const Frame& to = screens[order[static_cast<std::size_t>(t)]].visibleFrame;
    return *inProportion(current, from, to, gaps);
}

}  // namespace

ActionDispatcher::ActionDispatcher(WindowSystem& windows)
    : windows_(windows), gate_(windows), mover_(windows), windowGone_(windows.onWindowGone([this](WindowRef window) {
          // Window ids are given out again: what is known of a destroyed window must not reach the next one.
          restoreMemory_.forget(window);
          cycleMemory_.forget(window);
      })) {}

void ActionDispatcher::handle(const ShortcutBinding& binding, const PlacementSettings& settings) {
    dispatch(std::nullopt, binding.action, settings, std::nullopt);
}

void ActionDispatcher::place(WindowRef window, const Action& action, const PlacementSettings& settings,
                             std::optional<int> display) {
    // A rule or a layout puts the window in the same place each time; carrying it on to the neighbouring
    // display answers a key pressed again, which this is not.
    PlacementSettings here = settings;
    here.acrossDisplays = false;
    dispatch(window, action, here, display);
}

void ActionDispatcher::dispatch(std::optional<WindowRef> window, const Action& action,
                                const PlacementSettings& settings, std::optional<int> display) {
    const double gaps = settings.gaps;
    if (!gate_.isTrusted()) return;
    const ActionScope oneAction(windows_);

    std::vector<Screen> screens = windows_.screens();
    if (screens.empty()) return;
    // The first screen as the desktop lists it, usable or not, so that a frame remembered converts back alike.
    const double h = screens.front().frame.height;
    screens = usable(std::move(screens));
    for (Screen& s : screens) {
        s.frame = CoordinateConverter::convert(s.frame, h);
        s.visibleFrame = CoordinateConverter::convert(s.visibleFrame, h);
    }

    if (!window) window = mover_.focusedWindow();
    if (!window) return;
    answeredInRead_.reset();
    reading_ = true;
    const std::optional<Frame> read = mover_.frame(*window);
    reading_ = false;
    if (!read) return;
    // Where the window is: what restore goes back to.
    const Frame original = CoordinateConverter::convert(*read, h);
    if (answeredInRead_ && answeredInRead_->window == *window) {
        // The read ended the wait for this window's last move, which was answered with the frame asked for;
        // the window may have taken another (a minimum size, decorations round a tiny frame). Where it is now
        // is where that move left it, so the run and the cycle go on from here.
        restoreMemory_.settle(*window, original);
        if (answeredInRead_->cycleStep) cycleMemory_.settle(*window, original);
    }
    Frame current = original;
    Point centre{midX(current), midY(current)};
    std::optional<std::size_t> chosen;  // the display asked for, as an index into screens
    if (display && action.kind() != Action::Kind::restore) {
        const std::vector<std::size_t> order = leftToRight(screens);
        const std::size_t to = order[static_cast<std::size_t>(std::clamp(*display, 1, int(order.size())) - 1)];
        const std::size_t from = screenHolding(screens, centre);
        if (to != from) {
            const std::optional<Frame> carried =
                inProportion(current, screens[from].visibleFrame, screens[to].visibleFrame, gaps);
            if (!carried) return;
            current = *carried;
            centre = {midX(current), midY(current)};
        }
        chosen = to;
    }

    std::optional<std::size_t> cycleStep;
    Frame target;
    const Frame* visible = nullptr;  // the screen area of a placement
    switch (action.kind()) {
    case Action::Kind::cycle: {
        visible = &screens[chosen.value_or(screenHolding(screens, centre))].visibleFrame;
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
        target = onNeighbouringScreen(screens, current, centre,
                                      action.kind() == Action::Kind::nextScreen ? 1 : -1, gaps);
        break;
    case Action::Kind::restore: {
        const auto entry = restoreMemory_.take(*window);
        if (!entry) return;
        mover_.setFrame(CoordinateConverter::convert(entry->original, h), *window, {});
        return;
    }
    default: {
        const std::size_t from = chosen.value_or(screenHolding(screens, centre));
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
                    [this, alive = std::weak_ptr<int>(lifetime_), window = *window, original, asked, h,
                     cycleEntry = std::move(cycleEntry)](std::optional<Frame> answer) mutable {
                        if (!alive.lock()) return;
                        if (reading_) answeredInRead_ = Answered{window, cycleEntry.has_value()};
                        const Frame taken = CoordinateConverter::convert(answer.value_or(asked), h);
                        restoreMemory_.recordMove(window, original, taken);
                        if (cycleEntry) {
                            cycleEntry->applied = taken;
                            cycleMemory_.record(window, std::move(*cycleEntry));
                        }
                    });
}

}  // namespace qorl
