// The windows and monitors of a GNOME Shell session, read from and moved by the program's extension.
#include "platform/gnome/GnomeWindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "platform/gnome/GnomeShell.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace qorl::gnome {

GnomeWindowSystem::GnomeWindowSystem(GnomeShell& shell, Log log) : shell_(shell), log_(std::move(log)) {}

const GnomeContext& GnomeWindowSystem::current() {
    // Within a press or an action the context read first holds; outside both, every call reads afresh.
    if (context_ && (inPress_ || inAction_)) return *context_;
    auto reply = shell_.context();
    auto read = reply ? readContext(*reply) : Expected<GnomeContext, std::string>(unexpected(reply.error()));
    if (!read) {
        log_(reply ? "qorl: the GNOME Shell extension reported what cannot be read: " + read.error() : "qorl: " + reply.error());
        context_ = GnomeContext{};
    } else {
        context_ = std::move(read).value();
    }
    return *context_;
}

void GnomeWindowSystem::endAction() {
    inAction_ = false;
    if (!inPress_) context_.reset();
}

std::vector<Screen> GnomeWindowSystem::screens() { return current().screens; }

std::optional<WindowRef> GnomeWindowSystem::focusedWindow() {
    const auto& window = current().window;
    if (!window) return std::nullopt;
    const auto [it, added] = refs_.try_emplace(window->id, WindowRef{refs_.size() + 1});
    if (added) ids_.emplace(it->second.id, window->id);
    return it->second;
}

std::optional<Frame> GnomeWindowSystem::frame(WindowRef window) {
    // A move not yet answered is where the window is going: the Shell carries out requests in order.
    if (pending_ && pending_->window == window) {
        const Frame asked = pending_->asked;
        answerPending();
        return asked;
    }
    const auto& focused = current().window;
    const auto id = ids_.find(window.id);
    if (!focused || id == ids_.end() || id->second != focused->id) return std::nullopt;
    return focused->frame;
}

void GnomeWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    answerPending();
    const auto id = ids_.find(window.id);
    if (id == ids_.end()) {
        if (answer) answer(std::nullopt);
        return;
    }
    const Frame asked = WholePixels::snapped(frame);
    const std::uint64_t serial = ++moves_;
    pending_ = Pending{serial, window, asked, std::move(answer)};
    shell_.moveResize(id->second, asked, [this, serial, alive = std::weak_ptr<int>(lifetime_)](std::optional<Frame> taken) {
        if (!alive.lock() || !pending_ || pending_->serial != serial) return;
        Pending pending = std::move(*pending_);
        pending_.reset();
        if (pending.answer) pending.answer(taken);
    });
}

void GnomeWindowSystem::answerPending() {
    if (!pending_) return;
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (pending.answer) pending.answer(pending.asked);
}

std::unique_ptr<Subscription> GnomeWindowSystem::onWindowGone(std::function<void(WindowRef)>) {
    return std::make_unique<Subscription>();
}

void GnomeWindowSystem::beginPress(GnomeContext context) {
    context_ = std::move(context);
    inPress_ = true;
}

void GnomeWindowSystem::endPress() {
    inPress_ = false;
    context_.reset();
}

std::vector<WindowInfo> GnomeWindowSystem::windows() { return {}; }

std::unique_ptr<Subscription> GnomeWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::gnome
