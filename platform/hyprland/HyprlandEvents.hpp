// Hyprland's event socket: lines `EVENT>>DATA`, read from the run loop.
#pragma once

#include "common/Expected.hpp"
#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Subscription.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::hyprland {

struct HyprlandEvent {
    std::string name;  // before ">>"
    std::string data;  // after it
};

// Hyprland cuts an event's data to 1024 bytes and writes each event as one line, so a line much longer than
// that is a stream out of step, not an event: the connection is given up, with a sentence, rather than
// buffered without end. A closed or broken connection ends the socket's watch, so the loop never spins on
// it, and is reported once.
class HyprlandEvents {
public:
    static constexpr std::size_t maxLineLength = 8 * 1024;

    // Connects to the event socket at `path` and watches it on `loop`, which must outlive this object.
    static Expected<std::unique_ptr<HyprlandEvents>, std::string> connect(const std::filesystem::path& path,
                                                                         RunLoop& loop);
    ~HyprlandEvents();
    HyprlandEvents(const HyprlandEvents&) = delete;
    HyprlandEvents& operator=(const HyprlandEvents&) = delete;

    // Calls `handler` for every whole line, in order, until the subscription ends.
    [[nodiscard]] std::unique_ptr<Subscription> onEvent(std::function<void(const HyprlandEvent&)> handler);
    // Calls `closed` once, with the reason, when the connection ends or breaks.
    [[nodiscard]] std::unique_ptr<Subscription> onClosed(std::function<void(const std::string&)> closed);

    bool isOpen() const noexcept { return !closeReason_; }

    // Reads what the socket has brought and delivers its whole lines, then the closing notice if due.
    void dispatch();

private:
    explicit HyprlandEvents(int fd) : fd_(fd) {}
    void fail(std::string reason);

    int fd_;
    std::string buffer_;
    std::optional<std::string> closeReason_;
    bool closedNoticeSent_ = false;
    std::unique_ptr<RunLoopRegistration> watch_;
    CallbackList<HyprlandEvent> eventHandlers_;
    CallbackList<std::string> closedHandlers_;
    // Expires with this object, so that a delivery notices when a callback has destroyed it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// One line without its line feed as an event; nothing when it has no ">>".
std::optional<HyprlandEvent> parseEventLine(std::string_view line);

}  // namespace qorl::hyprland
