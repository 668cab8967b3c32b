// A private libdbus connection to the session bus, read, written and dispatched by Qt's event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

struct DBusConnection;

namespace qorl {

// Every message is read, handled and released on the thread of the event loop, one message per turn of
// the loop, so that a key press waits for at most one message. libdbus pauses reading while 63 MB of
// received messages are alive and resumes when they are released: both on this one thread.
class QtBusConnection {
public:
    // Connected and said hello to the bus; nothing, with the bus's reason in `error`, when it cannot.
    static std::unique_ptr<QtBusConnection> open(std::string& error);
    ~QtBusConnection();
    QtBusConnection(const QtBusConnection&) = delete;
    QtBusConnection& operator=(const QtBusConnection&) = delete;

    DBusConnection* get() const noexcept;

    // Called from the event loop, once, when the bus has closed the connection (the bus ended or
    // restarted); never after this object is destroyed, which the callback may do.
    void onClosed(std::function<void()> callback);

private:
    struct State;
    explicit QtBusConnection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qorl
