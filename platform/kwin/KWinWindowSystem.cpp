// The windows and screens of a KWin session, as its script reports them with each press.
#include "platform/kwin/KWinWindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "platform/JsonReport.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qorl::kwin {

Expected<PressContext, std::string> readPressContext(std::string_view json) {
    auto parsed = readJsonObject(json);
    if (!parsed) return unexpected(parsed.error());
    const nlohmann::json& root = *parsed;
    PressContext context;
    auto window = reportedWindow(root);
    if (!window) return unexpected(window.error());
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
    return context;
}

Expected<Frame, std::string> readPlacedFrame(std::string_view json) {
    auto parsed = readJsonObject(json);
    if (!parsed) return unexpected(parsed.error());
    const nlohmann::json wrapped{{"frame", *parsed}};
    const auto frame = jsonFrame(wrapped, "frame");
    if (!frame) return unexpected(std::string("It is not a frame."));
    return *frame;
}

std::vector<Screen> KWinWindowSystem::screens() { return press_ ? press_->screens : std::vector<Screen>{}; }

std::optional<WindowRef> KWinWindowSystem::focusedWindow() { return pressWindow_; }

std::optional<Frame> KWinWindowSystem::frame(WindowRef window) {
    answerPending();
    if (!press_ || pressWindow_ != window) return std::nullopt;
    // A move asked in this press is where the window will be: KWin sets it before anything else.
    if (asked_) return asked_->frame;
    return press_->window->frame;
}

void KWinWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    answerPending();
    if (!press_ || pressWindow_ != window) {
        if (answer) answer(std::nullopt);
        return;
    }
    // Two moves in one press: the first is overtaken, and stands answered with what it asked.
    if (asked_ && askedAnswer_) std::exchange(askedAnswer_, {})(asked_->frame);
    asked_ = Placement{nextToken_++, WholePixels::snapped(frame)};
    askedAnswer_ = std::move(answer);
}

std::unique_ptr<Subscription> KWinWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

void KWinWindowSystem::beginPress(PressContext context) {
    answerPending();
    pressWindow_ = context.window ? std::optional<WindowRef>(refOf(context.window->id)) : std::nullopt;
    press_ = std::move(context);
    asked_.reset();
    askedAnswer_ = {};
}

std::optional<Placement> KWinWindowSystem::endPress() {
    const std::optional<WindowRef> pressWindowAtEnd = std::exchange(pressWindow_, std::nullopt);
    press_.reset();
    if (!asked_) return std::nullopt;
    const Placement placement = *std::exchange(asked_, std::nullopt);
    pending_ = Pending{placement.token, *pressWindowAtEnd, placement.frame, std::nullopt, std::exchange(askedAnswer_, {})};
    bound_ = runLoop_.repeatEvery(answerBound, [this] { answerPending(); });
    return placement;
}

void KWinWindowSystem::placed(std::uint64_t token, std::optional<Frame> frame) {
    if (!pending_ || pending_->token != token || !frame) return;
    if (*frame == pending_->asked) {
        answer(frame);
    } else {
        pending_->reported = frame;
    }
}

void KWinWindowSystem::answerPending() {
    if (pending_) answer(pending_->reported.value_or(pending_->asked));
}

void KWinWindowSystem::answer(std::optional<Frame> taken) {
    if (!pending_) return;
    bound_.reset();
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (pending.answer) pending.answer(taken);
}

void KWinWindowSystem::windowGone(const std::string& id) {
    const auto it = refs_.find(id);
    if (it == refs_.end()) return;
    const WindowRef ref = it->second;
    refs_.erase(it);
    if (pending_ && pending_->window == ref) answer(std::nullopt);
    gone_.call(ref);
}

WindowRef KWinWindowSystem::refOf(const std::string& id) {
    const auto [it, added] = refs_.try_emplace(id, WindowRef{nextRef_});
    if (added) ++nextRef_;
    return it->second;
}

std::vector<WindowInfo> KWinWindowSystem::windows() { return {}; }

std::unique_ptr<Subscription> KWinWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::kwin
