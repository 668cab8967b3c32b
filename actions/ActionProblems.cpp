// What is wrong with an action that a person typed: the rules of the editor, the command line and the bus.
#include "actions/ActionProblems.hpp"

namespace qorl::ActionProblems {

bool isFraction(double value) noexcept { return value >= 0 && value <= 1; }

std::vector<Found> of(const Action& action) {
    std::vector<Found> found;
    switch (action.kind()) {
    case Action::Kind::custom: {
        const Action::CustomRect& r = action.customRect();
        const bool fine = isFraction(r.x) && isFraction(r.y) && isFraction(r.w) && isFraction(r.h) && r.w > 0 && r.h > 0;
        if (!fine) found.push_back({Problem::badCustom, &action});
        break;
    }
    case Action::Kind::cycle:
        if (action.steps().empty()) found.push_back({Problem::emptyCycle, &action});
        for (const Action& step : action.steps()) {
            for (const Found& inStep : of(step)) found.push_back(inStep);
        }
        break;
    default: break;
    }
    return found;
}

}  // namespace qorl::ActionProblems
