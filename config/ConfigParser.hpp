// Reads the config file's text into a configuration, strictly: the first problem rejects the whole file.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"
#include "config/ConfigParseError.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qorl::ConfigParser {

// The whole file content. The bindings come back in file order; nothing is returned of a file with a problem.
Expected<QorlConfig, ConfigParseError> parse(std::string_view bytes);

// A file that loads, with what is written in it but never counts.
struct LoadedConfig {
    QorlConfig config;
    // At most one sentence for members written twice in one object (the last counts) and one for
    // bindings of keys an earlier binding has (the first runs); for the log, without the program's prefix.
    std::vector<std::string> warnings;
};

// As parse, with the warnings.
Expected<LoadedConfig, ConfigParseError> parseWithWarnings(std::string_view bytes);

// One action object as the file writes it (`{"type":"half","side":"left"}`), read with the same rules.
Expected<Action, ConfigParseError> parseAction(std::string_view bytes);

}  // namespace qorl::ConfigParser
