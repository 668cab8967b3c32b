// The geometry: the frame an action gives a window on a screen. Pure functions, never rounding.
#pragma once

#include "actions/ConfigModels.hpp"
#include "actions/Frame.hpp"

#include <cstddef>
#include <optional>
#include <vector>

// All frames are in screen coordinates: origin bottom-left of the first screen, y growing upward.
// `gaps` is the configuration's: pixels between placed windows and between them and the screen's edges.
// A screen whose smaller side is under four gaps is left without gaps, since gaps that large leave the
// windows of some placements a few pixels wide or empty.
namespace qorl::ActionResolver {

// The place of a placement action on the screen's visible frame; nothing for other actions.
std::optional<Frame> rect(const Action& action, const Frame& screen, double gaps = 0);

// The frame for any action, given the window's current frame.
Frame targetRect(const Action& action, const Frame& currentFrame, const Frame& screen, double gaps = 0);

// Where windows go on the screen with gaps: its visible frame less one gap on every side.
Frame gappedArea(const Frame& screen, double gaps);

// The custom placement that puts a window on `frame` of this screen, so that it takes the same
// place on another screen (a placement's frame gives the placement back).
Action asCustom(const Frame& frame, const Frame& screen, double gaps);

// The frame shrunk and shifted so that it lies inside the screen.
Frame fit(const Frame& frame, const Frame& screen);

// Index (into the full list) of the cycle step that comes next, or nothing without placement steps.
std::optional<std::size_t> nextCycleStep(const std::vector<Action>& steps, const Frame& currentFrame,
                                         const Frame& screen, std::optional<std::size_t> lastStep,
                                         double gaps = 0);

// Whether two frames agree within 10 points in origin and size.
bool approximatelyEqual(const Frame& a, const Frame& b);

}  // namespace qorl::ActionResolver
