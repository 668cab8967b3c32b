// A half or quarter pressed again where the window already is: the opposite place on the neighbouring display.
#include "actions/AcrossDisplays.hpp"

#include "actions/ActionResolver.hpp"

#include <algorithm>
#include <optional>

namespace qorl::AcrossDisplays {
namespace {

using Side = Action::Side;
using Corner = Action::Corner;

// Length shared by [a0, a1) and [b0, b1); zero or less when they do not overlap.
double overlap(double a0, double a1, double b0, double b1) noexcept { return std::min(a1, b1) - std::max(a0, b0); }

struct Move {
    Direction direction;
    Action landing;
};

// The direction a place leaves in and the place it lands on; nothing for places that stay on their display.
std::optional<Move> moveOf(const Action& action) {
    if (action.kind() == Action::Kind::half) {
        switch (action.side()) {
        case Side::left: return Move{Direction::left, Action::half(Side::right)};
        case Side::right: return Move{Direction::right, Action::half(Side::left)};
        case Side::top: return Move{Direction::up, Action::half(Side::bottom)};
        case Side::bottom: return Move{Direction::down, Action::half(Side::top)};
        case Side::center: return std::nullopt;
        }
    }
    if (action.kind() == Action::Kind::quarter) {
        switch (action.corner()) {
        case Corner::topLeft: return Move{Direction::left, Action::quarter(Corner::topRight)};
        case Corner::topRight: return Move{Direction::right, Action::quarter(Corner::topLeft)};
        case Corner::bottomLeft: return Move{Direction::left, Action::quarter(Corner::bottomRight)};
        case Corner::bottomRight: return Move{Direction::right, Action::quarter(Corner::bottomLeft)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> neighbour(const std::vector<Screen>& screens, std::size_t from, Direction direction,
                                     const Frame& window) {
    const Frame& f = screens[from].frame;
    const bool horizontal = direction == Direction::left || direction == Direction::right;
    // How far a screen lies beyond the edge (negative when not wholly beyond), and what it shares with the
    // window and with the screen along the edge.
    const auto distance = [&](const Frame& s) {
        switch (direction) {
        case Direction::left: return minX(f) - maxX(s);
        case Direction::right: return minX(s) - maxX(f);
        case Direction::up: return minY(s) - maxY(f);
        case Direction::down: return minY(f) - maxY(s);
        }
        return -1.0;
    };
    const auto alongEdge = [&](const Frame& a, const Frame& b) {
        return horizontal ? overlap(minY(a), maxY(a), minY(b), maxY(b)) : overlap(minX(a), maxX(a), minX(b), maxX(b));
    };
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Frame& s = screens[i].frame;
        if (i == from || distance(s) < 0 || alongEdge(s, f) <= 0) continue;
        if (!best) {
            best = i;
            continue;
        }
        const Frame& b = screens[*best].frame;
        if (distance(s) < distance(b) ||
            (distance(s) == distance(b) && alongEdge(s, window) > alongEdge(b, window))) {
            best = i;
        }
    }
    return best;
}

std::optional<Carried> carried(const Action& action, const Frame& window, const std::vector<Screen>& screens,
                               std::size_t from, double gaps) {
    const auto move = moveOf(action);
    if (!move) return std::nullopt;
    const auto place = ActionResolver::rect(action, screens[from].visibleFrame, gaps);
    if (!place || !ActionResolver::approximatelyEqual(*place, window)) return std::nullopt;
    const auto to = neighbour(screens, from, move->direction, window);
    if (!to) return std::nullopt;
    const auto landing = ActionResolver::rect(move->landing, screens[*to].visibleFrame, gaps);
    if (!landing) return std::nullopt;
    return Carried{*to, *landing};
}

}  // namespace qorl::AcrossDisplays
