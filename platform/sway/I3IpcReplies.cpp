// Typed readings of i3-IPC replies: the outcome of each command of a RUN_COMMAND, a SUBSCRIBE's answer.
#include "platform/sway/I3IpcReplies.hpp"

#include <utility>

namespace qorl::sway {

// Checks a reply's JSON step by step and turns it into a typed value, or into one sentence at the
// first thing that does not fit. The two readers share no state. A refused command still counts as
// a successful reading, with the refusal inside its outcome, while a refused subscription is
// returned as an error.
Expected<std::vector<CommandOutcome>, std::string> readCommandOutcomes(const nlohmann::json& reply) {
    const auto shapeError = [] {
        return unexpected(std::string(
            "The reply to RUN_COMMAND is not a list of outcomes (objects with a true or false \"success\")."));
    };
    if (!reply.is_array()) return shapeError();
    std::vector<CommandOutcome> outcomes;
    outcomes.reserve(reply.size());
    for (const auto& entry : reply) {
        // One malformed entry discards the outcomes read so far, so a returned list matches the
        // reply entry for entry and SwayKeyTap can index it by command position.
        if (!entry.is_object()) return shapeError();
        const auto success = entry.find("success");
        if (success == entry.end() || !success->is_boolean()) return shapeError();
        CommandOutcome outcome{success->get<bool>(), {}};
        // A missing or non-string "error" leaves the text empty and does not fail the reading.
        if (const auto error = entry.find("error"); error != entry.end() && error->is_string()) {
            outcome.error = error->get<std::string>();
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

Expected<std::monostate, std::string> readSubscribeOutcome(const nlohmann::json& reply) {
    if (!reply.is_object()) return unexpected(std::string("The reply to SUBSCRIBE is not an object."));
    const auto success = reply.find("success");
    if (success == reply.end() || !success->is_boolean()) {
        return unexpected(std::string("The reply to SUBSCRIBE has no true or false \"success\"."));
    }
    if (!success->get<bool>()) return unexpected(std::string("The subscription to events was refused."));
    return std::monostate{};
}

}  // namespace qorl::sway
