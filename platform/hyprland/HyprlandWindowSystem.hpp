// Screens and windows of a Hyprland desktop through its request and event sockets.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandReplies.hpp"
#include "platform/hyprland/HyprlandRequest.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qorl::hyprland {

// Frames: a window's `at` and `size` are its own box in layout coordinates (logical pixels, as the monitors'
// x and y), and Hyprland draws its border (`general:border_size`, read at start and after each config reload)
// outside that box, so the outer frame is the box grown by the border on every side. A move leaves full screen
// or maximized first, makes a tiled window floating, moves it onto the monitor that is to hold it when that is
// another (coordinates alone would leave it on its old monitor's workspace, drawn on the new one), then resizes
// and moves it, all in one `eval` that Hyprland
// carries out before it replies; the window is then read back: a move is answered from inside setFrame() when
// the window shows the box asked for, else after it does or after a bound, with what it then shows (a window
// held to a minimum size).
//
// Reads during an action are kept until the action ends or a command is sent, so that one press reads the
// focused window and the monitors once each.
//
// Windows: the mapped windows of ordinary workspaces (not the special ones), most recently focused first. A
// new window is reported from its `openwindow` event, which Hyprland sends once it has decided whether the
// window floats: it floats dialogs, transient and fixed-size windows as it maps them, so a window floating at
// that moment is not placeable, and is remembered so until it closes, since its later state says nothing of
// why it floats. (A window the user's own rules float as it maps counts the same: those rules place it.)
class HyprlandWindowSystem final : public WindowSystem {
public:
    using Log = std::function<void(const std::string&)>;

    // `requests`, `events` and `runLoop` must outlive this object; `log` receives one sentence per refused move.
    HyprlandWindowSystem(const HyprlandRequestSocket& requests, HyprlandEvents& events, RunLoop& runLoop, Log log);
    ~HyprlandWindowSystem() override;

    bool isTrusted() override { return events_.isOpen(); }
    void promptForAccess() override {}
    std::vector<Screen> screens() override;
    std::optional<WindowRef> focusedWindow() override;
    std::optional<Frame> frame(WindowRef window) override;
    void setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) override;
    std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) override;
    std::vector<WindowInfo> windows() override;
    std::unique_ptr<Subscription> onWindowAppeared(std::function<void(const WindowInfo&)> appeared) override;
    void beginAction() override { ++actionDepth_; }
    void endAction() override;

    // Whether a move still waits for its answer.
    bool moveUnanswered() const noexcept { return pending_.has_value(); }

private:
    struct PendingMove {
        WindowRef window;
        Frame asked;  // the outer frame
        bool focused;  // the window had the focus: read back through its own, shorter reply
        MoveAnswer answer;
        std::chrono::steady_clock::time_point deadline;
    };

    std::optional<nlohmann::json> read(std::string_view request);
    std::vector<Monitor> monitors();
    std::optional<Client> activeClient();
    std::optional<std::vector<Client>> allClients();
    std::optional<Client> client(WindowRef window);
    std::optional<Client> readBack(WindowRef window, bool focused);
    void forget();
    void readBorder();
    Frame outer(const Frame& box) const;
    void check();
    void observe(const HyprlandEvent& event);
    void answer(std::optional<Frame> taken);
    void answerWithWhatWasAsked();
    WindowInfo infoOf(const Client& client) const;

    const HyprlandRequestSocket& requests_;
    HyprlandEvents& events_;
    RunLoop& runLoop_;
    Log log_;
    double border_ = 0;
    int actionDepth_ = 0;
    // Reads kept for the action: the monitors, the focused window (or none), every window.
    std::optional<std::vector<Monitor>> monitors_;
    std::optional<std::optional<Client>> active_;
    std::optional<std::vector<Client>> clients_;
    std::optional<PendingMove> pending_;
    std::unique_ptr<RunLoopRegistration> bound_;
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    std::unordered_set<std::uint64_t> floatedAtStart_;
    std::unique_ptr<Subscription> watch_;
};

}  // namespace qorl::hyprland
