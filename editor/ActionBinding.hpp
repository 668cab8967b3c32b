// A two-way reference to an action held elsewhere: a row of the editor model, or one step of a cycle.
#pragma once

#include "actions/ConfigModels.hpp"

#include <functional>

namespace qorl {

struct ActionBinding {
    std::function<Action()> get;
    std::function<void(Action)> set;  // changes the model, which then refreshes the views
};

}  // namespace qorl
