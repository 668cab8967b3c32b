// The geometry: the frame an action gives a window on a screen. Pure functions, never rounding.
#pragma once

#include "actions/ConfigModels.hpp"
#include "actions/Frame.hpp"

#include <cstddef>
#include <optional>
#include <vector>

// All frames are in screen coordinates: origin bottom-left of the first screen, y growing upward.
namespace qorl::ActionResolver {

// The place of a placement action on the screen's visible frame; nothing for other actions.
std::optional<Frame> rect(const Action& action, const Frame& screen);

// The frame for any action, given the window's current frame.
Frame targetRect(const Action& action, const Frame& currentFrame, const Frame& screen);

// The frame shrunk and shifted so that it lies inside the screen.
Frame fit(const Frame& frame, const Frame& screen);

// Index (into the full list) of the cycle step that comes next, or nothing without placement steps.
std::optional<std::size_t> nextCycleStep(const std::vector<Action>& steps, const Frame& currentFrame,
                                         const Frame& screen, std::optional<std::size_t> lastStep);

// Whether two frames agree within 10 points in origin and size.
bool approximatelyEqual(const Frame& a, const Frame& b);

}  // namespace qorl::ActionResolver
