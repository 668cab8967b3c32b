// What the editor is given when it opens: saving through the config store.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"

#include <string>
#include <variant>

namespace qorl {

class ConfigStore;

// Writes the configuration in the file's layout to the store's file, atomically, then reloads the
// store, whose reload callback registers and lists the new shortcuts at once. When the write fails,
// nothing is reloaded and the error describes the file and the system's reason.
Expected<std::monostate, std::string> writeConfigAndReload(ConfigStore& store, const QorlConfig& config);

}  // namespace qorl
