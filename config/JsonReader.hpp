// Reads JSON text into a document, refusing nesting deep enough to exhaust memory or the stack.
#pragma once

#include "common/Expected.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::JsonReader {

// Arrays and objects may nest this deep; one more level is an error.
inline constexpr std::size_t maxNestingDepth = 512;

// A document as read, with where the text wrote one member name twice in the same object.
struct Document {
    nlohmann::json value;
    // The path of each repeated member, in text order: "gaps", "shortcuts[2].action.side".
    std::vector<std::string> repeatedMembers;
};

// The document, or a sentence saying why the text is not JSON. Any JSON value may stand at the
// top level; a member name that repeats keeps its last value.
Expected<Document, std::string> readDocument(std::string_view text);

// The same, for readers that do not care about repeated members.
Expected<nlohmann::json, std::string> read(std::string_view text);

}  // namespace qorl::JsonReader
