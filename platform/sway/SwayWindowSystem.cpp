// Screens and windows of a sway or i3 desktop through its i3-IPC socket.
#include "platform/sway/SwayWindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "platform/sway/I3IpcProtocol.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

using namespace std::chrono_literals;

// Reads and commands are answered by sway at once; the bound keeps a stuck compositor from holding a key press.
constexpr std::chrono::milliseconds kRequestTimeout = 500ms;
// How long a move waits for the window's event before its frame is read anyway.
constexpr std::chrono::milliseconds kMoveAnswerTimeout = 300ms;
// How long a moved window is watched for its client committing its old size, which a busy client may do
// well after the move has been answered.
constexpr std::chrono::milliseconds kSettleWatch = 1000ms;
// How often a waiting move reads the window's frame again.
constexpr std::chrono::milliseconds kSettleCheck = 25ms;
// A busy client may commit its old size more than once, each after the move sent again; a bound, so that a
// window whose program insists is not fought over.
constexpr int kMostResends = 3;

std::optional<Frame> rectOf(const nlohmann::json& node, const char* key) {
    if (!node.is_object()) return std::nullopt;
    const auto it = node.find(key);
    if (it == node.end() || !it->is_object()) return std::nullopt;
    const nlohmann::json& r = *it;
    for (const char* field : {"x", "y", "width", "height"}) {
        const auto f = r.find(field);
        if (f == r.end() || !f->is_number()) return std::nullopt;
    }
    return Frame{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(), r["height"].get<double>()};
}

const nlohmann::json* childrenOf(const nlohmann::json& node, const char* key) {
    const auto it = node.find(key);
    return it != node.end() && it->is_array() ? &*it : nullptr;
}

template <typename Predicate>
const nlohmann::json* findFirst(const nlohmann::json& node, const Predicate& matches) {
    if (!node.is_object()) return nullptr;
    if (matches(node)) return &node;
    for (const char* key : {"nodes", "floating_nodes"}) {
        if (const nlohmann::json* children = childrenOf(node, key)) {
            for (const nlohmann::json& child : *children) {
                if (const nlohmann::json* found = findFirst(child, matches)) return found;
            }
        }
    }
    return nullptr;
}

bool isWindowNode(const nlohmann::json& node) {
    const std::string type = node.value("type", "");
    if (type != "con" && type != "floating_con") return false;
    // A container that only holds others has no client of its own.
    const auto has = [&](const char* key) {
        const auto it = node.find(key);
        return it != node.end() && !it->is_null();
    };
    return has("pid") || has("app_id") || has("window");
}

std::uint64_t idOf(const nlohmann::json& node) {
    const auto it = node.find("id");
    return it != node.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string textAt(const nlohmann::json& node, const char* key) {
    const auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long whole(double value) { return std::lround(value); }

const char* nameOf(Dialect dialect) { return dialect == Dialect::i3 ? "i3" : "sway"; }

}  // namespace

std::optional<Frame> outerFrameOfNode(const nlohmann::json& node, Dialect dialect) {
    auto rect = rectOf(node, "rect");
    if (!rect || dialect == Dialect::i3) return rect;
    // The title bar lies above `rect`; deco_rect's position is relative to the parent, its height is what counts.
    const auto deco = rectOf(node, "deco_rect");
    const double title = deco ? std::max(0.0, deco->height) : 0.0;
    rect->y -= title;
    rect->height += title;
    return rect;
}

bool isFloatingNode(const nlohmann::json& node) {
    if (node.value("type", "") == "floating_con") return true;
    const auto floating = node.find("floating");
    if (floating == node.end() || !floating->is_string()) return false;
    const std::string state = floating->get<std::string>();
    return state == "user_on" || state == "auto_on";
}

const nlohmann::json* findNode(const nlohmann::json& tree, std::uint64_t id) {
    return findFirst(tree, [id](const nlohmann::json& node) { return idOf(node) == id; });
}

const nlohmann::json* focusedWindowNode(const nlohmann::json& tree) {
    const nlohmann::json* focused = findFirst(tree, [](const nlohmann::json& node) {
        const auto it = node.find("focused");
        return it != node.end() && it->is_boolean() && it->get<bool>();
    });
    return focused && isWindowNode(*focused) ? focused : nullptr;
}

WindowInfo windowInfoOfNode(const nlohmann::json& node) {
    WindowInfo info{WindowRef{idOf(node)}};
    info.title = textAt(node, "name");
    info.appId = textAt(node, "app_id");
    const auto properties = node.find("window_properties");
    if (properties == node.end() || !properties->is_object()) return info;
    if (info.appId.empty()) info.appId = textAt(*properties, "class");
    if (info.appId.empty()) info.appId = textAt(*properties, "instance");
    const auto transientFor = properties->find("transient_for");
    const bool transient = transientFor != properties->end() && !transientFor->is_null() &&
                           !(transientFor->is_number() && transientFor->get<double>() == 0);
    // "unknown" is a window that names no type.
    const std::string type = textAt(*properties, "window_type");
    info.placeable = !transient && (type.empty() || type == "normal" || type == "unknown");
    return info;
}

namespace {

void collectWindows(const nlohmann::json& node, std::vector<const nlohmann::json*>& found) {
    if (!node.is_object()) return;
    if (isWindowNode(node)) {
        found.push_back(&node);
        return;
    }
    const std::string type = node.value("type", "");
    if (type == "dockarea" || (type == "output" && node.value("name", "") == "__i3")) return;
    std::vector<const nlohmann::json*> children;
    for (const char* key : {"nodes", "floating_nodes"}) {
        if (const nlohmann::json* list = childrenOf(node, key)) {
            for (const nlohmann::json& child : *list) children.push_back(&child);
        }
    }
    if (const nlohmann::json* focus = childrenOf(node, "focus")) {
        for (const nlohmann::json& id : *focus) {
            if (!id.is_number_unsigned()) continue;
            const auto child = std::find_if(children.begin(), children.end(), [&](const nlohmann::json* c) {
                return c != nullptr && idOf(*c) == id.get<std::uint64_t>();
            });
            if (child == children.end()) continue;
            collectWindows(**child, found);
            *child = nullptr;
        }
    }
    for (const nlohmann::json* child : children) {
        if (child != nullptr) collectWindows(*child, found);
    }
}

}  // namespace

std::vector<const nlohmann::json*> windowNodesInFocusOrder(const nlohmann::json& tree) {
    std::vector<const nlohmann::json*> found;
    collectWindows(tree, found);
    return found;
}

std::vector<Screen> screensFrom(const nlohmann::json& outputs, const nlohmann::json& workspaces) {
    struct Placed {
        Screen screen;
        bool primary;
    };
    std::vector<Placed> screens;
    if (!outputs.is_array()) return {};
    for (const nlohmann::json& output : outputs) {
        if (!output.is_object() || !output.value("active", false)) continue;
        const auto frame = rectOf(output, "rect");
        if (!frame) continue;
        Screen screen{*frame, *frame};
        const std::string name = output.value("name", "");
        if (workspaces.is_array()) {
            for (const nlohmann::json& workspace : workspaces) {
                if (!workspace.is_object() || !workspace.value("visible", false) ||
                    workspace.value("output", "") != name) {
                    continue;
                }
                if (const auto visible = rectOf(workspace, "rect")) screen.visibleFrame = *visible;
                break;
            }
        }
        screens.push_back({screen, output.value("primary", false)});
    }
    std::stable_sort(screens.begin(), screens.end(), [](const Placed& a, const Placed& b) {
        if (a.primary != b.primary) return a.primary;
        return a.screen.frame.x != b.screen.frame.x ? a.screen.frame.x < b.screen.frame.x
                                                    : a.screen.frame.y < b.screen.frame.y;
    });
    std::vector<Screen> ordered;
    for (const Placed& placed : screens) ordered.push_back(placed.screen);
    return ordered;
}

std::vector<Screen> screensFromTree(const nlohmann::json& tree) {
    // The outputs and their current workspaces, as GET_OUTPUTS and GET_WORKSPACES would give them.
    nlohmann::json outputs = nlohmann::json::array();
    nlohmann::json workspaces = nlohmann::json::array();
    const nlohmann::json* nodes = tree.is_object() ? childrenOf(tree, "nodes") : nullptr;
    if (!nodes) return {};
    for (const nlohmann::json& output : *nodes) {
        if (!output.is_object() || output.value("type", "") != "output" || !output.value("active", false)) continue;
        const std::string name = output.value("name", "");
        const auto current = output.find("current_workspace");
        outputs.push_back({{"name", name}, {"active", true}, {"primary", output.value("primary", false)},
                           {"rect", output.value("rect", nlohmann::json())}});
        const nlohmann::json* children = childrenOf(output, "nodes");
        if (!children || current == output.end() || !current->is_string()) continue;
        for (const nlohmann::json& workspace : *children) {
            if (workspace.is_object() && workspace.value("name", "") == current->get_ref<const std::string&>()) {
                workspaces.push_back({{"name", *current}, {"output", name}, {"visible", true},
                                      {"rect", workspace.value("rect", nlohmann::json())}});
            }
        }
    }
    return screensFrom(outputs, workspaces);
}

std::string placementCommand(std::uint64_t conId, const Frame& frame, bool leaveTiling, bool leaveFullscreen) {
    // The criteria hold for every command of the list; resizing keeps the centre, so the size goes
    // first and the position last.
    std::string command = "[con_id=" + std::to_string(conId) + "] ";
    if (leaveFullscreen) command += "fullscreen disable, ";
    if (leaveTiling) command += "floating enable, ";
    command += "resize set width " + std::to_string(whole(frame.width)) + " px height " +
               std::to_string(whole(frame.height)) + " px, ";
    command += "move absolute position " + std::to_string(whole(frame.x)) + " px " + std::to_string(whole(frame.y)) +
               " px";
    return command;
}

SwayWindowSystem::SwayWindowSystem(I3IpcClient& client, RunLoop& runLoop, Log log, Dialect dialect)
    : client_(client), runLoop_(runLoop), log_(std::move(log)), dialect_(dialect) {
    events_ = client_.onEvent([this](const I3Event& event) { observe(event); });
    if (auto subscribed = client_.subscribe({"window", "workspace"}, kRequestTimeout); !subscribed) {
        if (log_) log_(std::string("Cannot follow ") + nameOf(dialect_) + "'s window changes: " + subscribed.error());
    }
    // Output events are newer than some sways: without them the screens are read for every action.
    outputEvents_ = client_.subscribe({"output"}, kRequestTimeout).hasValue();
}

SwayWindowSystem::~SwayWindowSystem() = default;

bool SwayWindowSystem::isTrusted() { return client_.isOpen(); }

std::vector<Screen> SwayWindowSystem::screens() {
    if (screens_) return *screens_;
    // sway's tree holds its outputs and their workspaces: the tree the press has read already serves.
    if (dialect_ == Dialect::sway) {
        const auto tree = readTree();
        if (!tree) return {};
        auto list = screensFromTree(*tree);
        if (outputEvents_) screens_ = list;
        return list;
    }
    const auto outputs = client_.request(I3MessageType::getOutputs, "", kRequestTimeout);
    if (!outputs) return {};
    const auto workspaces = client_.request(I3MessageType::getWorkspaces, "", kRequestTimeout);
    auto list = screensFrom(*outputs, workspaces ? *workspaces : nlohmann::json::array());
    // A list read while the workspaces could not be is not kept: the next call tries again.
    // An i3 dock that comes or changes its height changes the workspace with no event that says so.
    if (workspaces && outputEvents_ && dialect_ == Dialect::sway) screens_ = list;
    return list;
}

std::optional<nlohmann::json> SwayWindowSystem::readTree() {
    if (tree_) return tree_;
    auto tree = client_.request(I3MessageType::getTree, "", kRequestTimeout);
    if (!tree) return std::nullopt;
    // On sway, kept for the rest of the action: it asks for the screens, the window and its frame one after
    // another, and nothing changes in between unless this program sends a command. i3 goes on changing its
    // tree after it has replied to a command, so there every read is fresh.
    if (actionDepth_ == 0 || dialect_ == Dialect::i3) return std::move(tree).value();
    tree_ = std::move(tree).value();
    return tree_;
}

void SwayWindowSystem::forgetTree() { tree_.reset(); }

void SwayWindowSystem::endAction() {
    if (actionDepth_ > 0) --actionDepth_;
    if (actionDepth_ == 0) forgetTree();
}

std::optional<Frame> SwayWindowSystem::frameIn(const std::optional<nlohmann::json>& tree, WindowRef window) const {
    const nlohmann::json* node = tree ? findNode(*tree, window.id) : nullptr;
    if (!node || !isWindowNode(*node)) return std::nullopt;
    return outerFrameOfNode(*node, dialect_);
}

std::optional<WindowRef> SwayWindowSystem::focusedWindow() {
    const auto tree = readTree();
    if (!tree) return std::nullopt;
    const nlohmann::json* node = focusedWindowNode(*tree);
    if (!node || idOf(*node) == 0) return std::nullopt;
    return WindowRef{idOf(*node)};
}

std::optional<Frame> SwayWindowSystem::frame(WindowRef window) {
    answerWithWhatWasAsked();
    return frameIn(readTree(), window);
}

void SwayWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer reply) {
    answerWithWhatWasAsked();
    const Frame asked = WholePixels::snapped(frame);
    const auto tree = readTree();
    const nlohmann::json* node = tree ? findNode(*tree, window.id) : nullptr;
    if (!node || !isWindowNode(*node)) {
        if (reply) reply(std::nullopt);
        return;
    }
    const bool fullscreen = node->value("fullscreen_mode", 0) != 0;
    const bool tiled = !isFloatingNode(*node);
    if (dialect_ == Dialect::i3) {
        send(placementCommand(window.id, asked, tiled, fullscreen), window);
        // i3 has placed the frame before it replied; the window's program gets no say afterwards.
        if (reply) reply(frameIn(readTree(), window));
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A window still settling from an earlier change may yet commit its old size over this move too.
    const auto earlier =
        std::find_if(settling_.begin(), settling_.end(), [&](const Settling& s) { return s.window == window; });
    const bool settles = fullscreen || tiled || earlier != settling_.end();
    if (earlier != settling_.end()) settling_.erase(earlier);
    // Inside a layout the tree read before its first move serves every window of it: each of sway's answers
    // would otherwise wait for it to redraw the windows moved before, and where each window was at the key
    // is what restore goes back to. Each window is watched as it settles.
    const bool ofLayout = actionDepth_ > 1;
    if (ofLayout) {
        send(placementCommand(window.id, asked, tiled, fullscreen), window, /*keepTree=*/true);
        settling_.push_back(Settling{window, asked, 0, now + kSettleWatch});
        pending_ = PendingMove{window, asked, std::move(reply), true, now + kMoveAnswerTimeout};
        if (!bound_) bound_ = runLoop_.repeatEvery(kSettleCheck, [this] { check(); });
        return;
    }
    send(placementCommand(window.id, asked, tiled, fullscreen), window);
    // Every moved window is watched for a while: one made floating just before, by anyone, may still
    // commit the size it had, and so may each of the windows a layout has just moved.
    settling_.push_back(Settling{window, asked, 0, now + kSettleWatch});
    pending_ = PendingMove{window, asked, std::move(reply), settles, now + kMoveAnswerTimeout};
    // sway has applied the commands before replying, holding a floating window to its minimum and maximum
    // size: a window that was floating already is where the tree now shows it, and one already on its frame
    // gets no further word. A window that has just left tiling or full screen may still show the size it had.
    if (const auto placed = frameIn(readTree(), window); placed && !tiled && !fullscreen) {
        pending_->placed = *placed;
        if (!settles && *placed == asked) answer(asked);
    }
    if (!bound_) bound_ = runLoop_.repeatEvery(kSettleCheck, [this] { check(); });
}

void SwayWindowSystem::send(const std::string& command, WindowRef window, bool keepTree) {
    if (!keepTree) forgetTree();
    const auto outcomes = client_.runCommand(command, kRequestTimeout);
    if (!outcomes) {
        if (log_) log_(std::string(nameOf(dialect_)) + " did not carry out a window move: " + outcomes.error());
        return;
    }
    for (const CommandOutcome& outcome : *outcomes) {
        if (outcome.success) continue;
        if (log_) {
            log_(std::string(nameOf(dialect_)) + " refused to move window " + std::to_string(window.id) + ": " +
                 (outcome.error.empty() ? std::string("no reason given") : outcome.error));
        }
        return;
    }
}

void SwayWindowSystem::check() {
    const auto now = std::chrono::steady_clock::now();
    const auto tree = readTree();
    const auto frameOf = [&](WindowRef window) { return frameIn(tree, window); };
    // A window that has just become floating may commit its tiled size after the resize, and sway then
    // takes that size for its container: the resize and move are sent again, and the window watched anew.
    for (Settling& s : settling_) {
        const auto current = frameOf(s.window);
        if (s.resent < kMostResends && current && *current != s.asked) {
            ++s.resent;
            s.deadline = now + kSettleWatch;
            send(placementCommand(s.window.id, s.asked, false, false), s.window);
        }
    }
    std::erase_if(settling_, [&](const Settling& s) { return now >= s.deadline; });
    if (pending_ && now >= pending_->deadline) answer(frameOf(pending_->window));
    if (!pending_ && settling_.empty()) bound_.reset();
}

void SwayWindowSystem::answerFromTree() {
    if (!pending_) return;
    answer(frameIn(readTree(), pending_->window));
}

void SwayWindowSystem::answer(std::optional<Frame> taken) {
    if (!pending_) return;
    PendingMove move = std::move(*pending_);
    pending_.reset();
    if (move.answer) move.answer(taken);
}

void SwayWindowSystem::answerWithWhatWasAsked() {
    if (!pending_) return;
    // sway carries out commands in order: until the window reports, it is where sway placed it.
    // A settling window is still watched, so that it lands there.
    answer(pending_->placed);
}

void SwayWindowSystem::observe(const I3Event& event) {
    forgetTree();
    if (event.type == I3EventType::output || event.type == I3EventType::workspace) {
        screens_.reset();
        return;
    }
    if (event.type != I3EventType::window || !event.body.is_object()) return;
    const auto container = event.body.find("container");
    if (container == event.body.end() || !container->is_object()) return;
    const std::uint64_t id = idOf(*container);
    const std::string change = event.body.value("change", "");
    if (change == "new") {
        // sway sends "new" before it has finished taking the window: its title, and the floating it gives
        // dialogs and fixed-size windows, come in the events after. The tree read now is sent after all
        // of them.
        const auto tree = readTree();
        const nlohmann::json* node = tree ? findNode(*tree, id) : nullptr;
        if (!node || !isWindowNode(*node)) return;
        if (isFloatingNode(*node)) floatedAtStart_.insert(id);
        appeared_.call(infoOf(*node));
        return;
    }
    if (change == "close") {
        floatedAtStart_.erase(id);
        std::erase_if(settling_, [&](const Settling& s) { return s.window.id == id; });
        if (pending_ && pending_->window.id == id) answer(std::nullopt);
        gone_.call(WindowRef{id});
        return;
    }
    if (pending_ && pending_->window.id == id && !pending_->settling) answerFromTree();
}

std::unique_ptr<Subscription> SwayWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

WindowInfo SwayWindowSystem::infoOf(const nlohmann::json& node) const {
    WindowInfo info = windowInfoOfNode(node);
    info.placeable = info.placeable && !floatedAtStart_.contains(info.window.id);
    return info;
}

std::vector<WindowInfo> SwayWindowSystem::windows() {
    const auto tree = readTree();
    if (!tree) return {};
    std::vector<WindowInfo> result;
    for (const nlohmann::json* node : windowNodesInFocusOrder(*tree)) result.push_back(infoOf(*node));
    return result;
}

std::unique_ptr<Subscription> SwayWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::sway
