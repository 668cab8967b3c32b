// What is wrong with an action that a person typed: the rules of the editor, the command line and the bus.
#pragma once

#include "actions/ConfigModels.hpp"

#include <vector>

namespace qorl::ActionProblems {

enum class Problem {
    badCustom,   // a custom number outside 0 to 1, or a width or height of 0
    emptyCycle,  // a cycle without steps
};

struct Found {
    Problem problem;
    const Action* action;  // the action itself, or the step of its cycle at fault
};

// Whether a custom number is a fraction of the screen, 0 to 1 (false for NaN).
bool isFraction(double value) noexcept;

// Every fault of the action and then of each step of its cycle, in order; empty when all is well. The
// config file bounds no custom number, so a file that a program wrote keeps working; people are told.
std::vector<Found> of(const Action& action);

}  // namespace qorl::ActionProblems
