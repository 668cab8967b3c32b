// One running program per X display: a selection owned for as long as the process lives.
#pragma once

#include "common/Expected.hpp"

#include <memory>
#include <string>

struct xcb_connection_t;

namespace qorl {

class X11InstanceLock {
public:
    enum class Failure { noDisplay, heldByAnother };
    struct Error {
        Failure failure;
        std::string display;  // the display name as given, or as the environment gave it
    };

    // Connects to the display (the default one for an empty name) and claims it for this process.
    static Expected<std::unique_ptr<X11InstanceLock>, Error> acquire(const std::string& displayName = {});

    // Whether a program holds the claim on the default display now; false without a display.
    static bool isHeld();

    ~X11InstanceLock();
    X11InstanceLock(const X11InstanceLock&) = delete;
    X11InstanceLock& operator=(const X11InstanceLock&) = delete;

private:
    explicit X11InstanceLock(xcb_connection_t* connection) : connection_(connection) {}

    // The claim lasts exactly as long as this connection: the server drops it when the process ends,
    // however it ends, so a crash never leaves a stale lock behind.
    xcb_connection_t* connection_;
};

}  // namespace qorl
