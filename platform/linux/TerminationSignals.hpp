// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), taken as run-loop events, so that
// the program ends through its destructors and gives back what it holds on the desktop.
#pragma once

#include "platform/RunLoop.hpp"

#include <functional>
#include <memory>

namespace qorl {

// Holds the signals back in the calling thread and in every thread it starts afterwards: called first
// thing in main, before any library starts a thread that the signals would otherwise kill the program in.
void holdTerminationSignals();

// Calls `onSignal` with the signal's number from `loop` for each held-back signal; nothing when the
// signals cannot be watched (they then stay held back).
std::unique_ptr<RunLoopRegistration> watchTerminationSignals(RunLoop& loop, std::function<void(int signal)> onSignal);

}  // namespace qorl
