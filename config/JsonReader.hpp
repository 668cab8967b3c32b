// Reads JSON text into a document, refusing nesting deep enough to exhaust memory or the stack.
#pragma once

#include "common/Expected.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace qorl::JsonReader {

// Arrays and objects may nest this deep; one more level is an error.
inline constexpr std::size_t maxNestingDepth = 512;

// The document, or a sentence saying why the text is not JSON. Any JSON value may stand at the
// top level; a member name that repeats keeps its last value.
Expected<nlohmann::json, std::string> read(std::string_view text);

}  // namespace qorl::JsonReader
