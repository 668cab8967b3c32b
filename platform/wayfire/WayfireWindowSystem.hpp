// Screens and windows of a Wayfire desktop through its IPC socket (plugins ipc and ipc-rules).
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/wayfire/WayfireIpcClient.hpp"
#include "platform/wayfire/WayfireReplies.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorl::wayfire {

// Screens are the outputs, by position (x, then y), each with its work area as the visible frame. A
// window's frame is the view's `geometry`: Wayfire's frame of the window with the decorations it draws
// and without a client's shadows, the very rectangle `configure-view` takes, so a frame set reads back as
// itself; its `bbox` is what the view covers on screen, shadows and transforms included, which no move
// could hand back. Both come per output and are moved onto the desktop by the output's position.
//
// A move is one `configure-view` (with the output when the frame lies on another one, followed by
// `focus-view`, since Wayfire leaves no view focused after such a move), after leaving full screen
// (`wm-actions/set-fullscreen`, where that plugin is loaded) and after taking the view out of simple-tile's
// layout (`simple-tile/get-layout`, then `set-layout` without it). Wayfire 0.10 has no call that ends a
// maximized state: such a view takes the frame and keeps its tiled edges. The move is answered at once when
// the view is already on the frame, else on the first `view-geometry-changed` event that shows the frame
// asked for (sent once the client has committed it), else after a bound with the view read again.
// Within an action the outputs and each view are read once.
//
// Windows: the mapped views of role toplevel, the most recently focused first; a view with a parent, of
// another type than toplevel, or of a fixed size is not placeable. A view is reported new from
// `view-mapped` and gone from `view-unmapped` (which closing sends too); one mapped again is new again.
class WayfireWindowSystem final : public WindowSystem {
public:
    using Log = std::function<void(const std::string&)>;

    // `client` and `runLoop` must outlive this object; `log` receives one sentence per failed call.
    WayfireWindowSystem(WayfireIpcClient& client, RunLoop& runLoop, Log log);
    ~WayfireWindowSystem() override;

    bool isTrusted() override { return client_.isOpen(); }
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
        Frame asked;
        MoveAnswer answer;
        std::chrono::steady_clock::time_point deadline;
    };

    std::vector<WayfireOutput> outputs();
    std::optional<WayfireView> view(WindowRef window);
    // The answer, or nothing with the failure logged (a missing method once, one of an optional plugin never).
    std::optional<nlohmann::json> call(const std::string& method, const nlohmann::json& data,
                                       bool optionalPlugin = false);
    void leaveTiling(const WayfireView& view);
    void observe(const nlohmann::json& event);
    void check();
    void answer(std::optional<Frame> taken);
    void answerWithWhatWasAsked();
    void forget();

    WayfireIpcClient& client_;
    RunLoop& runLoop_;
    Log log_;
    int actionDepth_ = 0;
    std::optional<std::vector<WayfireOutput>> outputs_;
    std::map<std::uint64_t, WayfireView> views_;  // read during this action
    std::optional<PendingMove> pending_;
    std::unique_ptr<RunLoopRegistration> bound_;
    std::set<std::string> missingMethods_;  // logged once each
    std::set<std::uint64_t> mapped_;        // reported new, not yet gone
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    std::unique_ptr<Subscription> events_;
};

}  // namespace qorl::wayfire
