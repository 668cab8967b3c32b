// Writes a configuration as the config file's text: one line per binding, each action on that line.
#pragma once

#include "actions/ConfigModels.hpp"

#include <string>

namespace qorl::ConfigSerializer {

// The whole file content, ending with a line feed. Reading it back gives an equal configuration
// when every cycle step is a placement and every number is finite.
std::string serialize(const QorlConfig& config);

// One action object as the file writes it, on one line.
std::string serialize(const Action& action);

}  // namespace qorl::ConfigSerializer
