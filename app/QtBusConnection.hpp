// A private libdbus connection to the session bus: read on a thread of its own, handled on the event loop's.
#pragma once

#include "platform/linux/SessionBusJoin.hpp"

#include <functional>
#include <memory>
#include <string>

struct DBusConnection;

namespace qorl {

// A reader thread reads and checks the messages (about 20 ms a megabyte, which a key press must not wait
// for); each one is handled and released on the thread of the event loop that opened the connection, one
// per turn of the loop. libdbus stops reading while 63 MB of received messages are alive and asks to read
// again from the thread that released the last of them: that request only sets a flag and wakes the reader.
class QtBusConnection {
public:
    // Takes over a connection that has joined the bus (on any thread); nothing, with the reason in `error`,
    // when it cannot be watched.
    static std::unique_ptr<QtBusConnection> adopt(BusConnection connection, std::string& error);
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
