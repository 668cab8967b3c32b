// A light client of the session bus for the command line: one method call, answered within a bound.
#pragma once

#include "common/Expected.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

struct BusCall {
    std::string service, path, interface, method;
    std::vector<std::string> arguments;  // strings, valid UTF-8
};

struct BusReply {
    std::vector<std::pair<std::string, std::string>> pairs;  // an a(ss) answer; empty for any other
};

struct BusFailure {
    enum class Kind { noBus, notRunning, refused };
    Kind kind;
    std::string name;     // the error's name, for refused
    std::string message;  // a sentence: the bus's, or the service's own
};

// Connects, calls, and disconnects; waits at most `timeout` for the answer.
Expected<BusReply, BusFailure> callOnSessionBus(const BusCall& call, std::chrono::milliseconds timeout);

}  // namespace qorl
