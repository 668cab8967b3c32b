// Screens and windows of a sway or i3 desktop through its i3-IPC socket.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/sway/I3IpcClient.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace qorl::sway {

// The desktop at the other end of the socket; their trees and their ways of carrying out a move differ.
enum class Dialect { sway, i3 };

// The primary output comes first (i3 reports the X server's RandR primary, as the X11 backend puts it
// first; sway has none), then the others in the order of their position on the desktop, left to right,
// then top to bottom, so the same layout always gives the same first screen. On sway the list is kept
// until an output or workspace event, where sway has output events; otherwise, and always on i3 (whose
// docks change the workspace with no event that says so), it is read every time: on sway from the tree,
// whose output nodes name their current workspace, on i3 from GET_OUTPUTS and GET_WORKSPACES. On sway a
// tree read during an action is kept until the action ends or a command is sent, so that one press reads it
// once; i3 changes its tree after its reply to a command, so there every read is fresh.
//
// sway: a window's outer frame is its container's `rect` (borders included) with the title bar above it
// (`deco_rect`'s height). sway's `resize set` and `move absolute position` both take that outer frame
// of a floating window, and `resize set` keeps the centre, so a move resizes first and moves second.
// sway applies both before it replies, but a window that has just become floating may then commit its
// old size, which sway takes for a floating window's container: a moved window is read again until a
// bound, even after its answer, and its resize and move are sent once more if the size went back. A
// floating window's move is answered at once when the tree read back already shows the frame asked for;
// others after the window's next event or the bound, from the run loop, with what the tree then shows.
//
// i3: the window's container (the child of the `floating_con` that wraps a floating one) has the outer
// frame as its `rect`, title bar and borders inside. i3's `resize set` and `move absolute position` take
// that outer frame too, and i3 has applied them, the window's minimum size included, before it replies:
// a move is answered from inside setFrame() with what the tree then shows.
//
// Windows: those of the tree's workspaces (not the scratchpad's, not i3's docks), in the order of the
// tree's `focus` arrays, which is the order of focus within each container. A new window is reported from
// its `window` event with change "new", which the desktop sends once it has taken the window. The desktop
// floats some windows as it takes them (dialogs, transient and fixed-size windows): a window that floats
// at that moment is not placeable, and is remembered so until it closes, since its later state says
// nothing of why it floats.
class SwayWindowSystem final : public WindowSystem {
public:
    using Log = std::function<void(const std::string&)>;

    // `client` and `runLoop` must outlive this object; `log` receives one sentence per refused command.
    SwayWindowSystem(I3IpcClient& client, RunLoop& runLoop, Log log, Dialect dialect = Dialect::sway);
    ~SwayWindowSystem() override;

    bool isTrusted() override;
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
        Frame placed;  // the frame asked for, within the limits sway holds the window to
        MoveAnswer answer;
        bool settling = false;  // the window left tiling or full screen: no early answer
        std::chrono::steady_clock::time_point deadline;
    };
    // A window moved, watched until a bound even after its answer; a layout moves several at once.
    struct Settling {
        WindowRef window;
        Frame asked;
        int resent = 0;  // times the move was sent again
        std::chrono::steady_clock::time_point deadline;
    };

    std::optional<nlohmann::json> readTree();
    void forgetTree();
    // Sends the command list; the tree read is forgotten unless kept for the other moves of a layout.
    void send(const std::string& command, WindowRef window, bool keepTree = false);
    void check();
    void observe(const I3Event& event);
    void answerFromTree();
    void answer(std::optional<Frame> taken);
    void answerWithWhatWasAsked();

    WindowInfo infoOf(const nlohmann::json& node) const;
    std::optional<Frame> frameIn(const std::optional<nlohmann::json>& tree, WindowRef window) const;

    I3IpcClient& client_;
    RunLoop& runLoop_;
    Log log_;
    Dialect dialect_;
    bool outputEvents_ = false;
    std::optional<std::vector<Screen>> screens_;
    std::optional<PendingMove> pending_;
    std::vector<Settling> settling_;
    std::unique_ptr<RunLoopRegistration> bound_;
    std::optional<nlohmann::json> tree_;
    // Actions begun and not yet ended: one, a key press; two, each window of a layout.
    int actionDepth_ = 0;
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    std::unordered_set<std::uint64_t> floatedAtStart_;
    std::unique_ptr<Subscription> events_;
};

// The outer frame of a window node of the tree, title bar and borders included; nothing when the
// node has no readable rect.
std::optional<Frame> outerFrameOfNode(const nlohmann::json& node, Dialect dialect = Dialect::sway);

// Whether a window node floats: sway's own node is a `floating_con`, i3's has a `floating` state "…_on".
bool isFloatingNode(const nlohmann::json& node);

// The node of `tree` with the given id, or nullptr.
const nlohmann::json* findNode(const nlohmann::json& tree, std::uint64_t id);

// The focused node of `tree` when it is a window, or nullptr.
const nlohmann::json* focusedWindowNode(const nlohmann::json& tree);

// What the desktop tells of a window node: its app id (sway's `app_id`, else the X11 class of an Xwayland
// or i3 window, else its instance), its title, and whether its X11 properties make it a dialog or a
// transient window.
WindowInfo windowInfoOfNode(const nlohmann::json& node);

// The window nodes of the tree's workspaces, in focus order: each container's children as its `focus`
// array lists them, any it leaves out after them; the scratchpad and docks left out.
std::vector<const nlohmann::json*> windowNodesInFocusOrder(const nlohmann::json& tree);

// The screens from GET_OUTPUTS and GET_WORKSPACES replies: active outputs, each with the rect of its
// visible workspace as its visible frame, the primary first, then by position (x, then y).
std::vector<Screen> screensFrom(const nlohmann::json& outputs, const nlohmann::json& workspaces);

// The screens from a GET_TREE reply of sway, whose output nodes carry their current workspace: as
// screensFrom gives them from GET_OUTPUTS and GET_WORKSPACES.
std::vector<Screen> screensFromTree(const nlohmann::json& tree);

// The command list that puts a window's outer frame on `frame` (already on whole pixels), leaving
// tiling and full screen first when asked.
std::string placementCommand(std::uint64_t conId, const Frame& frame, bool leaveTiling, bool leaveFullscreen);

}  // namespace qorl::sway
