// A libdbus error that frees itself: what a failed call of the session bus said.
#pragma once

#include <dbus/dbus.h>

#include <string>

namespace qorl {

struct BusError {
    DBusError value;
    BusError() { dbus_error_init(&value); }
    ~BusError() { dbus_error_free(&value); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    bool is(const char* name) const { return dbus_error_has_name(&value, name); }
    std::string name() const { return value.name != nullptr ? value.name : ""; }
    std::string message() const { return value.message != nullptr ? value.message : "the session bus refused"; }
};

}  // namespace qorl
