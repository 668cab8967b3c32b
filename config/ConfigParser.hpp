// Reads the config file's text into a configuration, strictly: the first problem rejects the whole file.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"
#include "config/ConfigParseError.hpp"

#include <string_view>

namespace qorl::ConfigParser {

// The whole file content. The bindings come back in file order; nothing is returned of a file with a problem.
Expected<QorlConfig, ConfigParseError> parse(std::string_view bytes);

// One action object as the file writes it (`{"type":"half","side":"left"}`), read with the same rules.
Expected<Action, ConfigParseError> parseAction(std::string_view bytes);

}  // namespace qorl::ConfigParser
