// The open windows as a layout's places: each frame as the named place it is in, or as a custom one.
#include "actions/LayoutCapture.hpp"

#include "actions/ActionDispatcher.hpp"
#include "actions/ActionResolver.hpp"
#include "actions/AppPlaces.hpp"
#include "actions/CoordinateConverter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qorl::LayoutCapture {
namespace {

// Every named place, in the order a tie is settled: the larger families first.
std::vector<Action> namedPlaces() {
    std::vector<Action> places{Action::fullscreen()};
    for (auto side : allCases<Action::Side>()) places.push_back(Action::half(side));
    for (auto corner : allCases<Action::Corner>()) places.push_back(Action::quarter(corner));
    for (auto p : allCases<Action::ThirdPosition>()) places.push_back(Action::twoThirds(p));
    for (auto p : allCases<Action::ThirdPosition>()) places.push_back(Action::third(p));
    for (auto p : allCases<Action::ThreeFourthsPosition>()) places.push_back(Action::threeFourths(p));
    for (auto p : allCases<Action::FourthPosition>()) places.push_back(Action::fourth(p));
    for (auto p : allCases<Action::SixthPosition>()) places.push_back(Action::sixth(p));
    return places;
}

double distance(const Frame& a, const Frame& b) {
    return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.width - b.width), std::abs(a.height - b.height)});
}

double rounded(double fraction) { return std::round(fraction * kCustomPrecision) / kCustomPrecision; }

// The left and bottom edges belong to the frame, the right and top edges do not: as the dispatch finds a display.
bool contains(const Frame& frame, double x, double y) {
    return minX(frame) <= x && x < maxX(frame) && minY(frame) <= y && y < maxY(frame);
}

}  // namespace

std::optional<Action> namedPlace(const Frame& frame, const Frame& visibleFrame, double gaps) {
    static const std::vector<Action> places = namedPlaces();
    std::optional<Action> nearest;
    double nearestDistance = 0;
    for (const Action& place : places) {
        const std::optional<Frame> at = ActionResolver::rect(place, visibleFrame, gaps);
        if (!at || !ActionResolver::approximatelyEqual(*at, frame)) continue;
        const double d = distance(*at, frame);
        if (!nearest || d < nearestDistance) {
            nearest = place;
            nearestDistance = d;
        }
    }
    return nearest;
}

Captured capture(const std::vector<OpenWindow>& windows, const std::vector<Screen>& screens, double gaps) {
    Captured captured;
    if (screens.empty()) return captured;
    // Screen coordinates from the first screen as listed, and the displays a window could use, as the dispatch has them.
    const double h = screens.front().frame.height;
    std::vector<Screen> usable;
    for (const Screen& s : screens) {
        if (s.visibleFrame.width >= ActionDispatcher::kMinScreenSide && s.visibleFrame.height >= ActionDispatcher::kMinScreenSide) {
            usable.push_back({CoordinateConverter::convert(s.frame, h), CoordinateConverter::convert(s.visibleFrame, h)});
        }
    }
    if (usable.empty()) {
        for (const Screen& s : screens) {
            usable.push_back({CoordinateConverter::convert(s.frame, h), CoordinateConverter::convert(s.visibleFrame, h)});
        }
    }
    std::vector<std::size_t> leftToRight(usable.size());
    for (std::size_t i = 0; i < leftToRight.size(); ++i) leftToRight[i] = i;
    std::stable_sort(leftToRight.begin(), leftToRight.end(),
                     [&](std::size_t a, std::size_t b) { return minX(usable[a].frame) < minX(usable[b].frame); });

    for (const OpenWindow& window : windows) {
        if (!window.info.placeable) continue;
        if (window.info.appId.empty()) {
            captured.skipped.push_back({window.info, Skipped::Reason::noAppId});
            continue;
        }
        // The file takes no app id it could not find again.
        if (AppPlaces::hasNul(window.info.appId) || AppPlaces::hasSpacesAround(window.info.appId)) {
            captured.skipped.push_back({window.info, Skipped::Reason::appIdNotWritable});
            continue;
        }
        const Frame frame = CoordinateConverter::convert(window.frame, h);
        std::size_t on = 0;  // as the dispatch: the first display when the centre is on none
        for (std::size_t i = 0; i < usable.size(); ++i) {
            if (contains(usable[i].frame, midX(frame), midY(frame))) {
                on = i;
                break;
            }
        }
        const Frame& visible = usable[on].visibleFrame;
        AppPlace place{window.info.appId, Action::fullscreen()};
        if (const std::optional<Action> named = namedPlace(frame, visible, gaps)) {
            place.action = *named;
        } else {
            const Action::CustomRect r = ActionResolver::asCustom(frame, visible, gaps).customRect();
            place.action = Action::custom(rounded(r.x), rounded(r.y), rounded(r.w), rounded(r.h));
        }
        if (usable.size() > 1) {
            const auto position = std::find(leftToRight.begin(), leftToRight.end(), on) - leftToRight.begin();
            place.display = static_cast<int>(position) + 1;
        }
        captured.places.push_back(std::move(place));
    }
    return captured;
}

}  // namespace qorl::LayoutCapture
