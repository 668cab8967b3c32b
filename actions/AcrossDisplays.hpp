// A half or quarter pressed again where the window already is: the opposite place on the neighbouring display.
#pragma once

#include "actions/ConfigModels.hpp"
#include "actions/Frame.hpp"
#include "platform/WindowSystem.hpp"

#include <cstddef>
#include <optional>
#include <vector>

// Frames here are screen coordinates (y up, as ActionResolver's), so a screen above has the larger y.
namespace qorl::AcrossDisplays {

enum class Direction { left, right, up, down };

// The nearest screen whose full frame lies wholly beyond that edge of `from`'s and overlaps it along the edge.
// Of screens equally near, the one sharing most of the window's extent along the edge, then the first listed.
std::optional<std::size_t> neighbour(const std::vector<Screen>& screens, std::size_t from, Direction direction,
                                     const Frame& window);

struct Carried {
    std::size_t screen;  // index into the screens
    Frame frame;         // on that screen's visible frame
};

// Where the press carries a window that sits on the action's place on screens[from] (within the cycles'
// tolerance, gaps included): a half to the screen on its side, a quarter to the screen on its horizontal side,
// onto the opposite half or quarter there. Nothing for other actions, a window elsewhere, or no screen beyond.
std::optional<Carried> carried(const Action& action, const Frame& window, const std::vector<Screen>& screens,
                               std::size_t from, double gaps);

}  // namespace qorl::AcrossDisplays
