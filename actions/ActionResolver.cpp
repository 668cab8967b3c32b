// The geometry: the frame an action gives a window on a screen. Pure functions, never rounding.
#include "actions/ActionResolver.hpp"

#include <algorithm>
#include <cmath>

namespace qorl::ActionResolver {
namespace {

using Kind = Action::Kind;

// Points a window grows or shrinks by on every side for larger and smaller.
constexpr double kStep = 15;
// Smallest size that smaller shrinks a window to.
constexpr double kMinWidth = 200;
constexpr double kMinHeight = 150;
// Tolerance in points for recognising a frame as one the program placed.
constexpr double kTolerance = 10;

// A frame with a negative size covers the same area as the frame measured from its opposite corner.
// Every measure here reads frames that way, so negative sizes give the same places as their mirror
// images instead of frames that reach outside the screen. NaN stays NaN.
Frame standardized(const Frame& f) noexcept {
    Frame r = f;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

// A strip of the screen along its longer side: offset and size in sixths or in fourths.
struct Strip {
    int offset;
    int size;
    int denominator;
};

// k parts of the extent in the strip's unit. Sixths divide, fourths multiply by 0.25.
double share(int k, int denominator, double extent) noexcept {
    return denominator == 6 ? k * extent / 6 : k * extent * 0.25;
}

std::optional<Strip> stripOf(const Action& action) noexcept {
    using TP = Action::ThirdPosition;
    using FP = Action::FourthPosition;
    using TFP = Action::ThreeFourthsPosition;
    switch (action.kind()) {
    case Kind::third:
        switch (action.thirdPosition()) {
        case TP::first: return Strip{0, 2, 6};
        case TP::center: return Strip{2, 2, 6};
        case TP::last: return Strip{4, 2, 6};
        }
        break;
    case Kind::twoThirds:
        switch (action.thirdPosition()) {
        case TP::first: return Strip{0, 4, 6};
        case TP::center: return Strip{1, 4, 6};
        case TP::last: return Strip{2, 4, 6};
        }
        break;
    case Kind::fourth:
        switch (action.fourthPosition()) {
        case FP::first: return Strip{0, 1, 4};
        case FP::second: return Strip{1, 1, 4};
        case FP::third: return Strip{2, 1, 4};
        case FP::last: return Strip{3, 1, 4};
        }
        break;
    case Kind::threeFourths:
        switch (action.threeFourthsPosition()) {
        case TFP::first: return Strip{0, 3, 4};
        case TFP::last: return Strip{1, 3, 4};
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Columns from the left on a landscape (or square) screen, rows from the top on a portrait one.
Frame stripRect(const Strip& strip, const Frame& s) noexcept {
    if (s.width >= s.height) {
        return {minX(s) + share(strip.offset, strip.denominator, s.width), minY(s),
                share(strip.size, strip.denominator, s.width), s.height};
    }
    return {minX(s), maxY(s) - share(strip.offset + strip.size, strip.denominator, s.height), s.width,
            share(strip.size, strip.denominator, s.height)};
}

std::optional<Frame> halfRect(Action::Side side, const Frame& s) noexcept {
    using Side = Action::Side;
    switch (side) {
    case Side::left: return Frame{minX(s), minY(s), s.width * 0.5, s.height};
    case Side::right: return Frame{midX(s), minY(s), s.width * 0.5, s.height};
    case Side::top: return Frame{minX(s), midY(s), s.width, s.height * 0.5};
    case Side::bottom: return Frame{minX(s), minY(s), s.width, s.height * 0.5};
    case Side::center: return Frame{minX(s) + s.width * 0.25, minY(s), s.width * 0.5, s.height};
    }
    return std::nullopt;
}

std::optional<Frame> quarterRect(Action::Corner corner, const Frame& s) noexcept {
    using Corner = Action::Corner;
    const double w = s.width * 0.5;
    const double h = s.height * 0.5;
    switch (corner) {
    case Corner::topLeft: return Frame{minX(s), midY(s), w, h};
    case Corner::topRight: return Frame{midX(s), midY(s), w, h};
    case Corner::bottomLeft: return Frame{minX(s), minY(s), w, h};
    case Corner::bottomRight: return Frame{midX(s), minY(s), w, h};
    }
    return std::nullopt;
}

std::optional<Frame> sixthRect(Action::SixthPosition position, const Frame& s) noexcept {
    using SP = Action::SixthPosition;
    int column = 0;
    bool top = true;
    switch (position) {
    case SP::topLeft: column = 0; top = true; break;
    case SP::topCenter: column = 1; top = true; break;
    case SP::topRight: column = 2; top = true; break;
    case SP::bottomLeft: column = 0; top = false; break;
    case SP::bottomCenter: column = 1; top = false; break;
    case SP::bottomRight: column = 2; top = false; break;
    default: return std::nullopt;
    }
    const double w = s.width / 3;
    return Frame{minX(s) + column * w, top ? midY(s) : minY(s), w, s.height * 0.5};
}

Frame smallerRect(const Frame& current, const Frame& screen) noexcept {
    const Frame c = standardized(current);
    const double minWidth = std::min(kMinWidth, c.width);
    const double minHeight = std::min(kMinHeight, c.height);
    double width = c.width - 2 * kStep;
    if (!(width > minWidth)) width = minWidth;
    double height = c.height - 2 * kStep;
    if (!(height > minHeight)) height = minHeight;
    return fit({midX(c) - width * 0.5, midY(c) - height * 0.5, width, height}, screen);
}

Frame largerRect(const Frame& current, const Frame& screen) noexcept {
    const Frame c = standardized(current);
    return fit({c.x - kStep, c.y - kStep, c.width + 2 * kStep, c.height + 2 * kStep}, screen);
}

Frame moveToEdgeRect(Action::Edge edge, const Frame& current, const Frame& screen) noexcept {
    using Edge = Action::Edge;
    const Frame s = standardized(screen);
    Frame f = fit(current, screen);
    switch (edge) {
    case Edge::left: f.x = minX(s); return f;
    case Edge::right: f.x = maxX(s) - f.width; return f;
    case Edge::top: f.y = maxY(s) - f.height; return f;
    case Edge::bottom: f.y = minY(s); return f;
    }
    return current;
}

// The gaps applied on the screen: none on one too small for them.
double gapsOn(const Frame& s, double gaps) noexcept {
    return gaps > 0 && 4 * gaps <= std::min(s.width, s.height) ? gaps : 0;
}

// Placements with gaps are measured as if every window owned one gap at its right and top: laid out
// without gaps on the visible frame less one gap at the left and bottom, each then gives that gap back.
// Neighbours are one gap apart, the screen's edges one gap away, and the windows of one family keep
// equal sizes.
Frame gappedGrid(const Frame& s, double g) noexcept { return {s.x + g, s.y + g, s.width - g, s.height - g}; }

std::optional<Frame> rectWithoutGaps(const Action& action, const Frame& screen) {
    const Frame s = standardized(screen);
    switch (action.kind()) {
    case Kind::fullscreen:
        return screen;
    case Kind::almostMaximize: {
        const double w = s.width * 0.9;
        const double h = s.height * 0.9;
        return Frame{midX(s) - 0.5 * w, midY(s) - 0.5 * h, w, h};
    }
    case Kind::half:
        return halfRect(action.side(), s);
    case Kind::quarter:
        return quarterRect(action.corner(), s);
    case Kind::third:
    case Kind::twoThirds:
    case Kind::fourth:
    case Kind::threeFourths:
        if (const auto strip = stripOf(action)) return stripRect(*strip, s);
        return std::nullopt;
    case Kind::sixth:
        return sixthRect(action.sixthPosition(), s);
    case Kind::custom: {
        // Not clamped: a fraction above 1 or below 0 reaches past the screen on purpose.
        const auto& r = action.customRect();
        return Frame{minX(s) + s.width * r.x, minY(s) + s.height * r.y, s.width * r.w, s.height * r.h};
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<Frame> rect(const Action& action, const Frame& screen, double gaps) {
    const double g = gapsOn(standardized(screen), gaps);
    if (g == 0) return rectWithoutGaps(action, screen);
    // Its size is a share of the whole visible frame; only its place keeps the gaps.
    if (action.kind() == Kind::almostMaximize) return fit(*rectWithoutGaps(action, screen), gappedArea(screen, g));
    auto place = rectWithoutGaps(action, gappedGrid(standardized(screen), g));
    if (!place) return std::nullopt;
    // A hand-written size under one gap stays empty rather than turning inside out.
    place->width = std::max(0.0, place->width - g);
    place->height = std::max(0.0, place->height - g);
    return place;
}

Frame targetRect(const Action& action, const Frame& currentFrame, const Frame& screen, double gaps) {
    const Frame area = gappedArea(screen, gaps);
    switch (action.kind()) {
    case Kind::cycle: {
        const auto& steps = action.steps();
        const auto next = nextCycleStep(steps, currentFrame, screen, std::nullopt, gaps);
        if (!next) return currentFrame;
        return rect(steps[*next], screen, gaps).value_or(currentFrame);
    }
    case Kind::moveToEdge:
        return moveToEdgeRect(action.edge(), currentFrame, area);
    case Kind::maximizeHeight: {
        const Frame f = fit(currentFrame, area);
        return {minX(f), minY(area), f.width, area.height};
    }
    case Kind::larger:
        return largerRect(currentFrame, area);
    case Kind::smaller:
        return smallerRect(currentFrame, area);
    case Kind::moveToCenter: {
        const Frame f = fit(currentFrame, area);
        return {midX(area) - f.width * 0.5, midY(area) - f.height * 0.5, f.width, f.height};
    }
    default:
        // Placements; the screen and restore actions are carried out by the caller.
        return rect(action, screen, gaps).value_or(currentFrame);
    }
}

Frame gappedArea(const Frame& screen, double gaps) {
    const Frame s = standardized(screen);
    const double g = gapsOn(s, gaps);
    return {s.x + g, s.y + g, s.width - 2 * g, s.height - 2 * g};
}

Action asCustom(const Frame& frame, const Frame& screen, double gaps) {
    const Frame s = standardized(screen);
    const double g = gapsOn(s, gaps);
    const Frame grid = gappedGrid(s, g);
    const auto fraction = [](double part, double whole) { return whole > 0 ? part / whole : 0; };
    return Action::custom(fraction(minX(frame) - minX(grid), grid.width), fraction(minY(frame) - minY(grid), grid.height),
                          fraction(frame.width + g, grid.width), fraction(frame.height + g, grid.height));
}

Frame fit(const Frame& frame, const Frame& screen) {
    const Frame r = standardized(frame);
    const Frame s = standardized(screen);
    const double width = std::min(s.width, r.width);
    const double height = std::min(s.height, r.height);
    double x = minX(r);
    if (x < minX(s)) x = minX(s);
    if (x > maxX(s) - width) x = maxX(s) - width;
    double y = minY(r);
    if (y < minY(s)) y = minY(s);
    if (y > maxY(s) - height) y = maxY(s) - height;
    return {x, y, width, height};
}

std::optional<std::size_t> nextCycleStep(const std::vector<Action>& steps, const Frame& currentFrame,
                                         const Frame& screen, std::optional<std::size_t> lastStep, double gaps) {
    // Walks the list in place rather than collecting the valid steps: this runs on every key press.
    const auto isValid = [&](std::size_t i) { return rect(steps[i], screen).has_value(); };
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < steps.size() && !first; ++i) {
        if (isValid(i)) first = i;
    }
    if (!first) return std::nullopt;

    std::size_t current = 0;
    if (lastStep) {
        current = *lastStep;
    } else {
        std::optional<std::size_t> matched;
        for (std::size_t i = *first; i < steps.size() && !matched; ++i) {
            const auto place = rect(steps[i], screen, gaps);
            if (place && approximatelyEqual(*place, currentFrame)) matched = i;
        }
        if (!matched) return first;
        current = *matched;
    }
    if (current >= steps.size() || !isValid(current)) return first;
    for (std::size_t i = current + 1; i < steps.size(); ++i) {
        if (isValid(i)) return i;
    }
    return first;
}

bool approximatelyEqual(const Frame& a, const Frame& b) {
    const Frame p = standardized(a);
    const Frame q = standardized(b);
    return std::abs(minX(p) - minX(q)) <= kTolerance && std::abs(minY(p) - minY(q)) <= kTolerance &&
           std::abs(p.width - q.width) <= kTolerance && std::abs(p.height - q.height) <= kTolerance;
}

}  // namespace qorl::ActionResolver
