// Joining the session bus on a thread of its own (connect, hello, a name), cut off when the bus does not answer.
#pragma once

#include "platform/RunLoop.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct DBusConnection;

namespace qorl {

// Where the session bus is, looked for as libdbus does: DBUS_SESSION_BUS_ADDRESS, else the socket `bus` in
// XDG_RUNTIME_DIR, else libdbus's autolaunch.
std::string sessionBusAddress();

// The socket file of an address whose first entry names one (unix:path=...), so that its coming can be watched.
std::optional<std::filesystem::path> busSocketPath(const std::string& address);

struct CloseBusConnection {
    void operator()(DBusConnection* connection) const;
};
// A private libdbus connection, closed when it goes.
using BusConnection = std::unique_ptr<DBusConnection, CloseBusConnection>;

struct BusJoinOutcome {
    enum class Kind { joined, noBus, noAnswer, nameTaken };
    Kind kind = Kind::noBus;
    BusConnection connection;  // when joined: has said hello and owns the name asked for
    std::string problem;       // otherwise: why, in the bus's or the system's words
};

// One attempt at joining. libdbus bounds its blocking calls only once the connection is authenticated: a bus
// that accepts the connection and then never answers (a stopped daemon) holds a caller there for good. So the
// attempt runs on a thread of its own, and at its deadline its socket is shut, which ends the thread's wait.
class SessionBusJoin {
public:
    // Starts connecting to `address`, saying hello, and asking for `name` when it is not empty; the bus has
    // `bound` from now to answer all of it.
    SessionBusJoin(const std::string& address, std::string name, std::chrono::milliseconds bound);
    // Cuts the attempt off and never waits for its thread: a thread still in the system's connect ends by
    // itself later, closing what it made.
    ~SessionBusJoin();
    SessionBusJoin(const SessionBusJoin&) = delete;
    SessionBusJoin& operator=(const SessionBusJoin&) = delete;

    // Calls `onDone` once from the loop with the outcome, cutting the attempt off at its deadline; never after
    // this is destroyed, which `onDone` may do.
    void deliverThrough(RunLoop& runLoop, std::function<void(BusJoinOutcome)> onDone);

    // Waits on the calling thread for the outcome until the deadline, and cuts the attempt off then: noAnswer.
    // The outcome taken here is not delivered through the loop.
    BusJoinOutcome wait();

    // Alive while this attempt exists or its thread runs: an owner that keeps to one attempt at a time waits
    // for a thread cut off in the system's connect (a TCP peer that never answers, say) before the next.
    std::weak_ptr<const void> lifetime() const { return state_; }

private:
    struct State;
    void deliver();

    std::shared_ptr<State> state_;
    std::function<void(BusJoinOutcome)> onDone_;
    std::unique_ptr<RunLoopRegistration> done_;
    std::unique_ptr<RunLoopRegistration> deadline_;
};

}  // namespace qorl
