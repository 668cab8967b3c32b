// The exchanges recorded from a real Hyprland in data/recorded/: each request with its reply, and the events.
#pragma once

#include <string>
#include <string_view>

namespace qorl::testing {

struct RecordedExchange {
    std::string request;
    std::string reply;
};

// The exchange recorded under `label`, the part of its files' names after the number ("07-monitors.request");
// throws when there is none.
RecordedExchange recordedExchange(std::string_view label);

// The bytes Hyprland's event socket sent during the recorded session, as they came.
std::string recordedEvents();

}  // namespace qorl::testing
