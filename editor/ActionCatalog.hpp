// Human-readable names of actions and the presets the editor's picker offers.
#pragma once

#include "actions/ConfigModels.hpp"

#include <string>
#include <vector>

namespace qorl {

struct ActionPreset {
    std::string title;
    Action action;

    friend bool operator==(const ActionPreset&, const ActionPreset&) = default;
};

namespace ActionCatalog {

using Section = std::vector<ActionPreset>;

// The eight sections of presets, built once.
const std::vector<Section>& sections();

// The title of any action, e.g. "Left Half", "Custom (x 0%, y 0%, w 50%, h 100%)", "Cycle: …".
std::string title(const Action& action);

}  // namespace ActionCatalog
}  // namespace qorl
