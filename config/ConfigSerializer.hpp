// Writes a configuration as the config file's text: one line per binding, each action on that line.
#pragma once

#include "actions/ConfigModels.hpp"

#include <string>

namespace qorl::ConfigSerializer {

// The whole file content, ending with a line feed: the settings, the shortcuts, then "apps" and "layouts" when
// they hold any. Reading it back gives an equal configuration when every cycle step is a placement, every number
// is finite, and the places and layouts are as the reader takes them (app ids and names not blank, displays from
// 1, no "launch" in "apps", layout keys that parse, names of their own, no layout without places).
std::string serialize(const QorlConfig& config);

// One action object as the file writes it, on one line.
std::string serialize(const Action& action);

}  // namespace qorl::ConfigSerializer
