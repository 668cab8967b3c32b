// The text the config file is created with when it is missing: three shortcuts.
#pragma once

#include <string_view>

namespace qorl::ConfigLoader {

// The starting config as one JSON text, joined by the compiler from adjacent literals. Its
// top-level "shortcuts" array pairs each "keys" text with an "action" object. The middle entry is
// a cycle, which goes through the four quarters clockwise from the top left.
inline constexpr std::string_view defaultConfigJSON =
    "{\n"
    "  \"shortcuts\": [\n"
    "    { \"keys\": \"ctrl+cmd+u\", \"action\": { \"type\": \"fullscreen\" } },\n"
    "    {\n"
    "      \"keys\": \"ctrl+cmd+up\",\n"
    "      \"action\": {\n"
    "        \"type\": \"cycle\",\n"
    "        \"steps\": [\n"
    "          { \"type\": \"quarter\", \"corner\": \"topLeft\" },\n"
    "          { \"type\": \"quarter\", \"corner\": \"topRight\" },\n"
    "          { \"type\": \"quarter\", \"corner\": \"bottomRight\" },\n"
    "          { \"type\": \"quarter\", \"corner\": \"bottomLeft\" }\n"
    "        ]\n"
    "      }\n"
    "    },\n"
    "    { \"keys\": \"ctrl+cmd+right\", \"action\": { \"type\": \"nextScreen\" } }\n"
    "  ]\n"
    "}";

}  // namespace qorl::ConfigLoader
