// The windows and monitors of a GNOME Shell session, read from and moved by the program's extension.
#include "platform/gnome/GnomeWindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "platform/gnome/GnomeShell.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace qorl::gnome {

// Answers questions about windows and screens from what the extension reports, and sends moves
// back through GnomeShell. context_ and listed_ are caches that count only while inPress_ or
// inAction_ is set; outside both, each question goes to the bus again. refs_ and ids_ translate
// between the extension's text ids and the program's numbers in both directions. At most one move
// is pending: a new move, or a question about the moved window's frame, settles it early with the
// frame asked for, and its late reply is then dropped.
GnomeWindowSystem::GnomeWindowSystem(GnomeShell& shell, Log log) : shell_(shell), log_(std::move(log)) {
    // The subscription is the last member declared and so the first destroyed: no report can
    // arrive while the other members go.
    appearedWatch_ = shell_.onAppeared([this](const std::string& report) { appeared(report); });
}

const GnomeContext& GnomeWindowSystem::current() {
    // Within a press or an action the context read first holds; outside both, every call reads afresh.
    if (context_ && (inPress_ || inAction_)) return *context_;
    auto reply = shell_.context();
    auto read = reply ? readContext(*reply) : Expected<GnomeContext, std::string>(unexpected(reply.error()));
    if (!read) {
        log_(reply ? "qorl: the GNOME Shell extension reported what cannot be read: " + read.error() : "qorl: " + reply.error());
        // A failure becomes an empty context, so callers see no window and no screens and need no
        // error path. It is held like a good answer, so a stuck Shell costs an action one timeout
        // here, not one per question.
        context_ = GnomeContext{};
    } else {
        context_ = std::move(read).value();
    }
    return *context_;
}

// An action that ends inside a press leaves the caches alone, as they belong to the press until
// endPress().
void GnomeWindowSystem::endAction() {
    inAction_ = false;
    if (!inPress_) {
        context_.reset();
        listed_.reset();
    }
}

std::vector<Screen> GnomeWindowSystem::screens() { return current().screens; }

std::optional<WindowRef> GnomeWindowSystem::focusedWindow() {
    const auto& window = current().window;
    if (!window) return std::nullopt;
    return refOf(window->id);
}

WindowRef GnomeWindowSystem::refOf(const std::string& id) {
    // The size is taken before the insertion, so the first id gets 1 and the second 2. Entries are
    // never removed, which keeps the numbers unique.
    const auto [it, added] = refs_.try_emplace(id, WindowRef{refs_.size() + 1});
    if (added) ids_.emplace(it->second.id, id);
    return it->second;
}

std::optional<Frame> GnomeWindowSystem::frame(WindowRef window) {
    // A move not yet answered is where the window is going: the Shell carries out requests in order.
    if (pending_ && pending_->window == window) {
        // Copied first, because answerPending() empties pending_.
        const Frame asked = pending_->asked;
        answerPending();
        return asked;
    }
    const auto& focused = current().window;
    const auto id = ids_.find(window.id);
    if (id == ids_.end()) return std::nullopt;
    // The focused window's frame is already in the context; only another window needs the list,
    // which can mean a second call to the extension.
    if (focused && id->second == focused->id) return focused->frame;
    for (const GnomeAppWindow& listed : listed()) {
        if (listed.id == id->second) return listed.frame;
    }
    return std::nullopt;
}

void GnomeWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) {
    answerPending();
    const auto id = ids_.find(window.id);
    if (id == ids_.end()) {
        if (answer) answer(std::nullopt);
        return;
    }
    const Frame asked = WholePixels::snapped(frame);
    // The serial ties a reply to its move. If move 2 starts while move 1 waits, move 1 is settled
    // at once, and its reply, carrying serial 1, finds serial 2 pending and is ignored.
    const std::uint64_t serial = ++moves_;
    pending_ = Pending{serial, window, asked, std::move(answer)};
    shell_.moveResize(id->second, asked, [this, serial, alive = std::weak_ptr<int>(lifetime_)](std::optional<Frame> taken) {
        if (!alive.lock() || !pending_ || pending_->serial != serial) return;
        // Taken out before the callback runs, since that may call setFrame() and fill pending_
        // again.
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
    listed_.reset();
}

const std::vector<GnomeAppWindow>& GnomeWindowSystem::listed() {
    if (listed_ && (inPress_ || inAction_)) return *listed_;
    auto reply = shell_.windows();
    auto read = reply ? readWindows(*reply) : Expected<std::vector<GnomeAppWindow>, std::string>(unexpected(reply.error()));
    if (!read) {
        log_(reply ? "qorl: the GNOME Shell extension reported windows that cannot be read: " + read.error()
                   : "qorl: " + reply.error());
        // An unreadable list counts as no windows, and stays so until the press or action ends.
        listed_.emplace();
    } else {
        listed_ = std::move(read).value();
    }
    return *listed_;
}

std::vector<WindowInfo> GnomeWindowSystem::windows() {
    std::vector<WindowInfo> list;
    for (const GnomeAppWindow& window : listed()) {
        list.push_back(WindowInfo{refOf(window.id), window.appId, window.title, window.placeable});
    }
    return list;
}

void GnomeWindowSystem::appeared(const std::string& report) {
    auto read = readAppeared(report);
    if (!read) {
        log_("qorl: the GNOME Shell extension reported a new window that cannot be read: " + read.error());
        return;
    }
    const GnomeAppWindow window = read->window;
    beginPress(std::move(read->context));
    appeared_.call(WindowInfo{refOf(window.id), window.appId, window.title, window.placeable});
    endPress();
}

std::unique_ptr<Subscription> GnomeWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::gnome
