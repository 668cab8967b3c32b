// Where the i3 running on a display listens for IPC, as it announces on the root window.
#include "platform/x11/I3SocketPath.hpp"

#include "platform/x11/X11Properties.hpp"

#include <sys/stat.h>

#include <cstdint>

namespace qorl::x11 {

namespace {

// Far more than a Unix socket's path can be, in 32-bit units as the request counts.
constexpr std::uint32_t kMaxPathUnits = 1024;

}  // namespace

std::optional<std::string> i3SocketPath(X11Connection& connection) {
    const auto cookie = askProperty(connection.get(), connection.root(), connection.atom("I3_SOCKET_PATH"),
                                    XCB_GET_PROPERTY_TYPE_ANY, kMaxPathUnits);
    connection.countRoundTrip();
    auto path = readText(connection.get(), cookie);
    connection.holdQueuedEvents();
    if (!path || path->empty()) return std::nullopt;
    // An i3 that has ended leaves the property behind; the socket goes with it.
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    return path;
}

}  // namespace qorl::x11
