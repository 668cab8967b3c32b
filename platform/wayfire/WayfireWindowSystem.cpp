// Screens and windows of a Wayfire desktop through its IPC socket (plugins ipc and ipc-rules).
#include "platform/wayfire/WayfireWindowSystem.hpp"

#include "actions/WholePixels.hpp"

#include <cmath>
#include <utility>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;

// Wayfire answers its calls at once; the bound keeps a stuck compositor from holding a key press.
constexpr std::chrono::milliseconds kCallTimeout = 500ms;
// How long a move waits for the client to commit the frame before the view is read anyway.
constexpr std::chrono::milliseconds kMoveAnswerTimeout = 300ms;
constexpr std::chrono::milliseconds kMoveCheck = 25ms;

nlohmann::json rectJson(const Frame& frame) {
    return {{"x", std::lround(frame.x)},
            {"y", std::lround(frame.y)},
            {"width", std::lround(frame.width)},
            {"height", std::lround(frame.height)}};
}

}  // namespace

WayfireWindowSystem::WayfireWindowSystem(WayfireIpcClient& client, RunLoop& runLoop, Log log)
    : client_(client), runLoop_(runLoop), log_(std::move(log)) {
    events_ = client_.onEvent([this](const nlohmann::json& event) { observe(event); });
    const nlohmann::json watched{{"events", {"view-mapped", "view-unmapped", "view-geometry-changed"}}};
    if (auto watching = client_.call("window-rules/events/watch", watched, kCallTimeout); !watching && log_) {
        log_("Cannot follow Wayfire's windows: " + describe("window-rules/events/watch", watching.error()));
    }
}

WayfireWindowSystem::~WayfireWindowSystem() = default;

std::optional<nlohmann::json> WayfireWindowSystem::call(const std::string& method, const nlohmann::json& data,
                                                        bool optionalPlugin) {
    auto reply = client_.call(method, data, kCallTimeout);
    if (reply) return std::move(reply).value();
    // A plugin that is off stays off until Wayfire reloads its config: one line is enough, and none for one
    // that only some desktops load.
    const bool missing = reply.error().kind == CallError::Kind::noSuchMethod;
    if (missing && optionalPlugin) return std::nullopt;
    if (log_ && (!missing || missingMethods_.insert(method).second)) log_(describe(method, reply.error()));
    return std::nullopt;
}

std::vector<WayfireOutput> WayfireWindowSystem::outputs() {
    if (outputs_) return *outputs_;
    const auto reply = call("window-rules/list-outputs", nlohmann::json::object());
    auto read = reply ? outputsFrom(*reply) : std::vector<WayfireOutput>{};
    // Kept only for the action: Wayfire tells no event when a panel changes an output's work area.
    if (actionDepth_ > 0) outputs_ = read;
    return read;
}

std::optional<WayfireView> WayfireWindowSystem::view(WindowRef window) {
    if (const auto kept = views_.find(window.id); kept != views_.end()) return kept->second;
    const auto reply = call("window-rules/view-info", {{"id", window.id}});
    if (!reply || !reply->is_object() || !reply->contains("info")) return std::nullopt;
    auto read = viewFrom((*reply)["info"], outputs());
    if (!read || !read->toplevel) return std::nullopt;
    if (actionDepth_ > 0) views_[window.id] = *read;
    return read;
}

void WayfireWindowSystem::forget() {
    outputs_.reset();
    views_.clear();
}

void WayfireWindowSystem::endAction() {
    if (actionDepth_ > 0) --actionDepth_;
    if (actionDepth_ == 0) forget();
}

std::vector<Screen> WayfireWindowSystem::screens() {
    std::vector<Screen> list;
    for (const WayfireOutput& output : outputs()) list.push_back(output.screen);
    return list;
}

std::optional<WindowRef> WayfireWindowSystem::focusedWindow() {
    const auto reply = call("window-rules/get-focused-view", nlohmann::json::object());
    if (!reply || !reply->is_object() || !reply->contains("info")) return std::nullopt;
    auto read = viewFrom((*reply)["info"], outputs());
    if (!read || !read->toplevel) return std::nullopt;
    if (actionDepth_ > 0) views_[read->info.window.id] = *read;
    return read->info.window;
}

std::optional<Frame> WayfireWindowSystem::frame(WindowRef window) {
    answerWithWhatWasAsked();
    const auto read = view(window);
    if (!read) return std::nullopt;
    return read->frame;
}

void WayfireWindowSystem::leaveTiling(const WayfireView& view) {
    const std::vector<WayfireOutput> all = outputs();
    const WayfireOutput* output = nullptr;
    for (const WayfireOutput& candidate : all) {
        if (view.outputId >= 0 && candidate.id == static_cast<std::uint64_t>(view.outputId)) output = &candidate;
    }
    if (!output || view.wsetIndex < 0) return;
    const nlohmann::json workspace{{"x", output->workspaceX}, {"y", output->workspaceY}};
    // Views are tiled only where simple-tile is loaded; a maximized one has the same edges.
    const auto layout = call("simple-tile/get-layout", {{"wset-index", view.wsetIndex}, {"workspace", workspace}},
                             /*optionalPlugin=*/true);
    if (!layout || !layout->is_object() || !layout->contains("layout")) return;
    const auto without = layoutWithout((*layout)["layout"], view.info.window.id);
    if (!without) return;
    call("simple-tile/set-layout", {{"wset-index", view.wsetIndex}, {"workspace", workspace}, {"layout", *without}});
}

void WayfireWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer reply) {
    answerWithWhatWasAsked();
    const Frame asked = WholePixels::snapped(frame);
    const auto read = view(window);
    if (!read) {
        if (reply) reply(std::nullopt);
        return;
    }
    if (read->fullscreen) call("wm-actions/set-fullscreen", {{"view_id", window.id}, {"state", false}});
    // simple-tile gives every view it tiles all four tiled edges; a maximized view has them too.
    if (read->tiledEdges != 0) leaveTiling(*read);

    const std::vector<WayfireOutput> all = outputs();
    const WayfireOutput* target = outputFor(all, asked);
    nlohmann::json data{{"id", window.id}};
    Frame local = asked;
    if (target) {
        local.x -= target->screen.frame.x;
        local.y -= target->screen.frame.y;
    }
    const bool otherOutput = target && read->outputId >= 0 && target->id != static_cast<std::uint64_t>(read->outputId);
    if (otherOutput) data["output_id"] = target->id;
    data["geometry"] = rectJson(local);
    views_.erase(window.id);
    if (!call("window-rules/configure-view", data)) {
        if (reply) reply(read->frame);
        return;
    }
    if (otherOutput) call("window-rules/focus-view", {{"id", window.id}});

    pending_ = PendingMove{window, asked, std::move(reply), std::chrono::steady_clock::now() + kMoveAnswerTimeout};
    // Nothing changes for a view already on the frame, so no event would come.
    if (read->frame == asked && !read->fullscreen && read->tiledEdges == 0) {
        answer(asked);
        return;
    }
    if (!bound_) bound_ = runLoop_.repeatEvery(kMoveCheck, [this] { check(); });
}

void WayfireWindowSystem::check() {
    if (pending_ && std::chrono::steady_clock::now() >= pending_->deadline) {
        const WindowRef window = pending_->window;
        const auto read = view(window);
        answer(read ? std::optional<Frame>(read->frame) : std::nullopt);
    }
    if (!pending_) bound_.reset();
}

void WayfireWindowSystem::answer(std::optional<Frame> taken) {
    if (!pending_) return;
    PendingMove move = std::move(*pending_);
    pending_.reset();
    if (move.answer) move.answer(taken);
}

void WayfireWindowSystem::answerWithWhatWasAsked() {
    // Wayfire carries out calls in order: until the client commits, the view is where it was put.
    if (pending_) answer(pending_->asked);
}

void WayfireWindowSystem::observe(const nlohmann::json& event) {
    const auto name = event.find("event");
    if (name == event.end() || !name->is_string() || !event.contains("view")) return;
    const std::string& kind = name->get_ref<const std::string&>();
    const nlohmann::json& body = event["view"];
    if (!body.is_object() || !body.contains("id") || !body["id"].is_number_unsigned()) return;
    const std::uint64_t id = body["id"].get<std::uint64_t>();
    views_.erase(id);
    if (kind == "view-geometry-changed") {
        if (!pending_ || pending_->window.id != id) return;
        // Other changes may come first (a view moved to another output keeps its place on it at first).
        const auto read = viewFrom(body, outputs());
        if (read && read->frame == pending_->asked) answer(read->frame);
        return;
    }
    if (body.value("role", "") != "toplevel") return;
    if (kind == "view-mapped") {
        const auto read = viewFrom(body, outputs());
        if (read && read->toplevel && mapped_.insert(id).second) appeared_.call(read->info);
        return;
    }
    if (kind == "view-unmapped") {
        mapped_.erase(id);
        if (pending_ && pending_->window.id == id) answer(std::nullopt);
        gone_.call(WindowRef{id});
    }
}

std::unique_ptr<Subscription> WayfireWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

std::vector<WindowInfo> WayfireWindowSystem::windows() {
    const auto reply = call("window-rules/list-views", nlohmann::json::object());
    if (!reply) return {};
    std::vector<WindowInfo> list;
    for (const WayfireView& view : windowsInFocusOrder(*reply, outputs())) list.push_back(view.info);
    return list;
}

std::unique_ptr<Subscription> WayfireWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::wayfire
