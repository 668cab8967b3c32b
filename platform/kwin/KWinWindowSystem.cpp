// The windows and screens of a KWin session, as its script reports them with each press, and the windows
// the script reports as they open, close and take the focus.
#include "platform/kwin/KWinWindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "platform/JsonReport.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qorl::kwin {

// Turns the script's JSON reports into the state the program works on. beginPress stores a
// context; until endPress, frames are read from it and setFrame only queues moves in asked_.
// endPress hands the queue to the caller and keeps the answers owed in pending_, where placed,
// windowGone or answerPending settles them by token. known_ and focusOrder_ last beyond a press
// and feed windows().
Expected<PressContext, std::string> readPressContext(std::string_view json) {
    auto parsed = readJsonObject(json);
    if (!parsed) return unexpected(parsed.error());
    const nlohmann::json& root = *parsed;
    PressContext context;
    auto window = reportedWindow(root);
    if (!window) return unexpected(window.error());
    // A report without an active window is valid and leaves context.window empty; a missing
    // fullScreen counts as false.
    if (*window) context.window = KWinWindow{(*window)->id, (*window)->frame, (*window)->node->value("fullScreen", false)};
    const auto screens = root.find("screens");
    if (screens == root.end() || !screens->is_array()) return unexpected(std::string("It has no list of screens."));
    for (const nlohmann::json& screen : *screens) {
        if (!screen.is_object()) return unexpected(std::string("A screen is not an object."));
        const auto frame = jsonFrame(screen, "frame");
        const auto workArea = jsonFrame(screen, "workArea");
        if (!frame || !workArea) return unexpected(std::string("A screen has no frame or no work area."));
        context.screens.push_back(Screen{*frame, *workArea});
    }
    // Unlike the screens, the window list may be absent, which leaves context.windows empty; a
    // malformed list still fails the whole report.
    if (const auto windows = root.find("windows"); windows != root.end()) {
        auto listed = reportedAppWindows(*windows);
        if (!listed) return unexpected(listed.error());
        context.windows = std::move(listed).value();
    }
    return context;
}

Expected<KWinAppWindow, std::string> readAppWindow(std::string_view json) {
    auto parsed = readJsonObject(json);
    if (!parsed) return unexpected(parsed.error());
    return reportedAppWindow(*parsed);
}

Expected<std::vector<KWinAppWindow>, std::string> readAppWindows(std::string_view json) {
    auto parsed = JsonReader::read(json);
    if (!parsed) return unexpected("It is not JSON: " + parsed.error());
    return reportedAppWindows(*parsed);
}

Expected<Frame, std::string> readPlacedFrame(std::string_view json) {
    auto parsed = readJsonObject(json);
    if (!parsed) return unexpected(parsed.error());
    // jsonFrame looks a frame up by key, so the bare object is wrapped under one.
    const nlohmann::json wrapped{{"frame", *parsed}};
    const auto frame = jsonFrame(wrapped, "frame");
    if (!frame) return unexpected(std::string("It is not a frame."));
    return *frame;
}

std::vector<Screen> KWinWindowSystem::screens() { return press_ ? press_->screens : std::vector<Screen>{}; }

std::optional<WindowRef> KWinWindowSystem::focusedWindow() { return pressWindow_; }

// Searches refs_ backwards, from ref to id, among this press's windows. It uses find instead of
// refOf, so a lookup hands out no new ref.
const KWinAppWindow* KWinWindowSystem::pressWindow(WindowRef window) const {
    if (!press_) return nullptr;
    for (const KWinAppWindow& listed : press_->windows) {
        const auto ref = refs_.find(listed.id);
        if (ref != refs_.end() && ref->second == window) return &listed;
    }
    return nullptr;
}

std::optional<Frame> KWinWindowSystem::frame(WindowRef window) {
    // Answers still owed from an earlier press run before anything is read, as their callbacks may
    // change the state used below.
    answerPending();
    if (!press_) return std::nullopt;
    // A move asked in this press is where the window will be: KWin sets it before anything else.
    for (const Asked& asked : asked_) {
        if (asked.window == window) return asked.placement.frame;
    }
    // beginPress sets pressWindow_ from context.window, so a match here means press_->window holds
    // a value; an empty pressWindow_ equals no ref.
    if (pressWindow_ == window) return press_->window->frame;
    if (const KWinAppWindow* listed = pressWindow(window)) return listed->frame;
    return std::nullopt;
}

void KWinWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    answerPending();
    std::string id;
    if (press_ && pressWindow_ == window) {
        id = press_->window->id;
    } else if (const KWinAppWindow* listed = pressWindow(window)) {
        id = listed->id;
    } else {
        // Outside a press, or for a window the press did not report, no move is queued and the
        // caller hears so at once.
        if (answer) answer(std::nullopt);
        return;
    }
    // The snapped frame is what gets stored, so placed compares the script's report with whole
    // pixels, not with the caller's fractions.
    const Placement placement{nextToken_++, id, WholePixels::snapped(frame)};
    // Two moves of one window in one press: the first is overtaken, and stands answered with what it asked.
    const auto same = std::find_if(asked_.begin(), asked_.end(), [&](const Asked& asked) { return asked.window == window; });
    if (same == asked_.end()) {
        asked_.push_back(Asked{placement, window, std::move(answer)});
        return;
    }
    // The entry is reused under the new token. If tokens 7 and 8 are for one window, only 8 leaves
    // with endPress.
    const Frame overtaken = same->placement.frame;
    MoveAnswer overtakenAnswer = std::exchange(same->answer, std::move(answer));
    same->placement = placement;
    // Called last, when the entry already holds the new move: the callback may call setFrame again
    // and invalidate `same`.
    if (overtakenAnswer) overtakenAnswer(overtaken);
}

std::unique_ptr<Subscription> KWinWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

void KWinWindowSystem::beginPress(PressContext context) {
    answerPending();
    pressWindow_ = context.window ? std::optional<WindowRef>(refOf(context.window->id)) : std::nullopt;
    // pressWindow finds only ids that already have a ref, so the listed windows get theirs here.
    for (const KWinAppWindow& listed : context.windows) refOf(listed.id);
    // Has to come before the move below, which empties the context.
    windowsListed(context.windows);
    press_ = std::move(context);
    asked_.clear();
}

std::vector<Placement> KWinWindowSystem::endPress() {
    pressWindow_.reset();
    press_.reset();
    std::vector<Placement> placements;
    for (Asked& asked : std::exchange(asked_, {})) {
        placements.push_back(asked.placement);
        pending_.push_back(Pending{asked.placement.token, asked.window, asked.placement.frame, std::nullopt, std::move(asked.answer)});
    }
    // The timer repeats, but answerPending drops it on its first run, so it acts as a single time
    // limit for the whole batch.
    if (!placements.empty()) bound_ = runLoop_.repeatEvery(answerBound, [this] { answerPending(); });
    return placements;
}

std::vector<Placement> KWinWindowSystem::windowAppeared(PressContext context) {
    // Copied now because the context is moved away on the next line.
    const std::string id = context.window ? context.window->id : std::string();
    beginPress(std::move(context));
    const auto it = known_.find(id);
    if (it != known_.end()) {
        const KWinAppWindow& window = it->second;
        // Listeners run inside the press, so the moves they ask for through setFrame are returned
        // by endPress.
        appeared_.call(WindowInfo{refOf(window.id), window.appId, window.title, window.placeable});
    }
    return endPress();
}

// Replaces known_ but merges focusOrder_: with b, a, x in order and a, b, c listed, the result is
// b, a, c.
void KWinWindowSystem::windowsListed(const std::vector<KWinAppWindow>& windows) {
    known_.clear();
    for (const KWinAppWindow& window : windows) known_.emplace(window.id, window);
    // The order the program has seen stands; windows it has not are put after, in the order listed.
    std::erase_if(focusOrder_, [&](const std::string& id) { return !known_.contains(id); });
    for (const KWinAppWindow& window : windows) {
        if (std::find(focusOrder_.begin(), focusOrder_.end(), window.id) == focusOrder_.end()) focusOrder_.push_back(window.id);
    }
}

// The id goes to the front even if known_ lacks it; windows() passes over such an id until the
// window is reported.
void KWinWindowSystem::windowFocused(const std::string& id) {
    std::erase(focusOrder_, id);
    focusOrder_.insert(focusOrder_.begin(), id);
}

void KWinWindowSystem::windowChanged(const KWinAppWindow& window) {
    known_.insert_or_assign(window.id, window);
    if (std::find(focusOrder_.begin(), focusOrder_.end(), window.id) == focusOrder_.end()) focusOrder_.push_back(window.id);
}

void KWinWindowSystem::placed(std::uint64_t token, std::optional<Frame> frame) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.token == token; });
    // An unknown token belongs to a move already settled, so a late report changes nothing.
    if (it == pending_.end() || !frame) return;
    if (*frame == it->asked) {
        answer(token, frame);
    } else {
        // A differing frame is kept, not answered, since a later report may still match. Asked for
        // width 800 and told 640, the move waits; if nothing more comes, answerPending gives 640.
        it->reported = frame;
    }
}

void KWinWindowSystem::answerPending() {
    bound_.reset();
    // An answer may start another press, which answers what is still pending first: each is taken out before.
    while (!pending_.empty()) {
        const Pending& first = pending_.front();
        // Without any report the move is taken to have landed where it was asked.
        answer(first.token, first.reported.value_or(first.asked));
    }
}

// Settles one move at most once: the entry leaves pending_ before its callback runs, so a callback
// that starts another press cannot meet it again. The timer stops with the last entry.
void KWinWindowSystem::answer(std::uint64_t token, std::optional<Frame> taken) {
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.token == token; });
    if (it == pending_.end()) return;
    Pending pending = std::move(*it);
    pending_.erase(it);
    if (pending_.empty()) bound_.reset();
    if (pending.answer) pending.answer(taken);
}

void KWinWindowSystem::windowGone(const std::string& id) {
    forget(id);
    const auto it = refs_.find(id);
    if (it == refs_.end()) return;
    const WindowRef ref = it->second;
    // With the ref erased, the same id reported again would get a new one.
    refs_.erase(it);
    const auto pending = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.window == ref; });
    // The mover learns that its move failed before the listeners hear that the window is gone.
    if (pending != pending_.end()) answer(pending->token, std::nullopt);
    gone_.call(ref);
}

void KWinWindowSystem::forget(const std::string& id) {
    known_.erase(id);
    std::erase(focusOrder_, id);
}

// The counter advances only when an id is added, so a known id keeps its ref and a dropped ref is
// not handed out again.
WindowRef KWinWindowSystem::refOf(const std::string& id) {
    const auto [it, added] = refs_.try_emplace(id, WindowRef{nextRef_});
    if (added) ++nextRef_;
    return it->second;
}

// Lists the most recently focused window first, following focusOrder_.
std::vector<WindowInfo> KWinWindowSystem::windows() {
    std::vector<WindowInfo> list;
    for (const std::string& id : focusOrder_) {
        const auto it = known_.find(id);
        if (it == known_.end()) continue;
        const KWinAppWindow& window = it->second;
        list.push_back(WindowInfo{refOf(window.id), window.appId, window.title, window.placeable});
    }
    return list;
}

std::unique_ptr<Subscription> KWinWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::kwin
