// Typed readings of i3-IPC replies: the outcome of each command of a RUN_COMMAND, a SUBSCRIBE's answer.
#pragma once

#include "common/Expected.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>
#include <vector>

namespace qorl::sway {

struct CommandOutcome {
    bool success = false;
    std::string error;  // the peer's own text when it refused the command; may be empty

    friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};

// One outcome per command of the list, in order; a sentence when the reply has another shape.
Expected<std::vector<CommandOutcome>, std::string> readCommandOutcomes(const nlohmann::json& reply);

// Nothing when the subscription was taken; a sentence when it was refused or the reply has another shape.
Expected<std::monostate, std::string> readSubscribeOutcome(const nlohmann::json& reply);

}  // namespace qorl::sway
