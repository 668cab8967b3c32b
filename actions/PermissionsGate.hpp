// The one place that asks whether windows of other programs may be moved, and asks the user for it.
#pragma once

#include "platform/WindowSystem.hpp"

namespace qorl {

class PermissionsGate {
public:
    explicit PermissionsGate(WindowSystem& windows) : windows_(windows) {}

    bool isTrusted() const { return windows_.isTrusted(); }
    void promptForAccess() const { windows_.promptForAccess(); }

private:
    WindowSystem& windows_;
};

}  // namespace qorl
