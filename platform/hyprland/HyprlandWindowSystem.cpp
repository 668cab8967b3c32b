// Screens and windows of a Hyprland desktop through its request and event sockets.
#include "platform/hyprland/HyprlandWindowSystem.hpp"

#include "actions/WholePixels.hpp"
#include "common/TextElision.hpp"
#include "config/JsonReader.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"

#include <algorithm>
#include <utility>

namespace qorl::hyprland {
namespace {

using namespace std::chrono_literals;

// How long a moved window that does not show the box asked for is watched before its move is answered with
// what it shows, and how often it is read meanwhile.
constexpr std::chrono::milliseconds kMoveAnswerTimeout = 300ms;
constexpr std::chrono::milliseconds kMoveCheck = 25ms;

std::string hex(std::uint64_t address) { return addressSelector(address).substr(sizeof "address:" - 1); }

}  // namespace

HyprlandWindowSystem::HyprlandWindowSystem(const HyprlandRequestSocket& requests, HyprlandEvents& events,
                                           RunLoop& runLoop, Log log)
    : requests_(requests), events_(events), runLoop_(runLoop), log_(std::move(log)) {
    watch_ = events_.onEvent([this](const HyprlandEvent& event) { observe(event); });
    readBorder();
}

HyprlandWindowSystem::~HyprlandWindowSystem() = default;

std::optional<nlohmann::json> HyprlandWindowSystem::read(std::string_view request) {
    auto reply = requests_.ask(request);
    if (!reply) return std::nullopt;
    auto document = JsonReader::read(*reply);
    if (!document) return std::nullopt;
    return std::move(document).value();
}

void HyprlandWindowSystem::readBorder() {
    const auto reply = read(borderSizeRequest);
    border_ = std::max(0, (reply ? intOptionFrom(*reply) : std::nullopt).value_or(0));
}

Frame HyprlandWindowSystem::outer(const Frame& box) const {
    return Frame{box.x - border_, box.y - border_, box.width + 2 * border_, box.height + 2 * border_};
}

void HyprlandWindowSystem::forget() {
    monitors_.reset();
    active_.reset();
    clients_.reset();
}

void HyprlandWindowSystem::endAction() {
    if (actionDepth_ > 0) --actionDepth_;
    if (actionDepth_ == 0) forget();
}

std::vector<Monitor> HyprlandWindowSystem::monitors() {
    if (monitors_) return *monitors_;
    const auto reply = read(monitorsRequest);
    if (!reply) return {};
    auto list = monitorsFrom(*reply);
    if (actionDepth_ > 0) monitors_ = list;
    return list;
}

std::vector<Screen> HyprlandWindowSystem::screens() {
    std::vector<Screen> list;
    for (const Monitor& monitor : monitors()) list.push_back(monitor.screen);
    return list;
}

std::optional<Client> HyprlandWindowSystem::activeClient() {
    if (active_) return *active_;
    const auto reply = read(activeWindowRequest);
    if (!reply) return std::nullopt;
    std::optional<Client> found = clientFrom(*reply);
    if (actionDepth_ > 0) active_ = found;
    return found;
}

std::optional<std::vector<Client>> HyprlandWindowSystem::allClients() {
    if (clients_) return clients_;
    const auto reply = read(clientsRequest);
    if (!reply) return std::nullopt;
    std::vector<Client> found = clientsInFocusOrder(*reply);
    if (actionDepth_ > 0) clients_ = found;
    return found;
}

std::optional<Client> HyprlandWindowSystem::client(WindowRef window) {
    // The focused window read for this action serves; any other is looked up among all.
    if (active_ && *active_ && (*active_)->address == window.id) return *active_;
    const auto all = allClients();
    if (!all) return std::nullopt;
    const auto found = std::find_if(all->begin(), all->end(), [&](const Client& c) { return c.address == window.id; });
    if (found == all->end()) return std::nullopt;
    return *found;
}

std::optional<Client> HyprlandWindowSystem::readBack(WindowRef window, bool focused) {
    // The focused window's own reply is much shorter than every window's.
    if (focused) {
        if (auto active = activeClient(); active && active->address == window.id) return active;
    }
    return client(window);
}

std::optional<WindowRef> HyprlandWindowSystem::focusedWindow() {
    const auto active = activeClient();
    if (!active) return std::nullopt;
    return WindowRef{active->address};
}

std::optional<Frame> HyprlandWindowSystem::frame(WindowRef window) {
    answerWithWhatWasAsked();
    const auto found = client(window);
    if (!found) return std::nullopt;
    return outer(found->box);
}

void HyprlandWindowSystem::setFrame(WindowRef window, const Frame& frame, MoveAnswer reply) {
    answerWithWhatWasAsked();
    const Frame asked = WholePixels::snapped(frame);
    const auto found = client(window);
    if (!found) {
        if (reply) reply(std::nullopt);
        return;
    }
    const bool focused = active_ && *active_ && (*active_)->address == window.id;
    const Frame box{asked.x + border_, asked.y + border_, std::max(1.0, asked.width - 2 * border_),
                    std::max(1.0, asked.height - 2 * border_)};
    const auto target = monitorHolding(monitors(), asked);
    const std::string onto = target && found->monitor >= 0 && target->id != found->monitor ? target->name : "";
    forget();
    const auto outcome =
        requests_.ask(placementRequest(window.id, box, found->fullscreen != 0, !found->floating, onto));
    if (!outcome) {
        if (log_) log_("Hyprland did not carry out a window move: " + outcome.error());
    } else if (*outcome != "ok") {
        if (log_) log_("Hyprland refused to move window " + hex(window.id) + ": " + unicode::logQuote(*outcome));
    }
    pending_ = PendingMove{window, asked, focused, std::move(reply), std::chrono::steady_clock::now() + kMoveAnswerTimeout};
    // Hyprland has set the window's new box before replying; the window may still hold it to a minimum size.
    const auto placed = readBack(window, focused);
    if (!placed) {
        answer(std::nullopt);
        return;
    }
    if (placed->box == box) {
        answer(asked);
        return;
    }
    if (!bound_) bound_ = runLoop_.repeatEvery(kMoveCheck, [this] { check(); });
}

void HyprlandWindowSystem::check() {
    if (!pending_) {
        bound_.reset();
        return;
    }
    forget();
    const auto placed = readBack(pending_->window, pending_->focused);
    const bool due = std::chrono::steady_clock::now() >= pending_->deadline;
    if (!placed) {
        answer(std::nullopt);
    } else if (due || outer(placed->box) == pending_->asked) {
        answer(outer(placed->box));
    }
    if (!pending_) bound_.reset();
}

void HyprlandWindowSystem::answer(std::optional<Frame> taken) {
    if (!pending_) return;
    PendingMove move = std::move(*pending_);
    pending_.reset();
    if (move.answer) move.answer(taken);
}

void HyprlandWindowSystem::answerWithWhatWasAsked() {
    // Hyprland carries out requests in order: until the window shows otherwise, it is where it was put.
    if (pending_) answer(pending_->asked);
}

void HyprlandWindowSystem::observe(const HyprlandEvent& event) {
    forget();
    const std::string_view data = event.data;
    const auto address = parseAddress(data.substr(0, data.find(',')));
    if (event.name == "openwindow" && address) {
        // Read after Hyprland has finished mapping the window: whether it floats is decided by then.
        const auto found = client(WindowRef{*address});
        if (!found) return;
        if (found->floating) floatedAtStart_.insert(*address);
        appeared_.call(infoOf(*found));
    } else if (event.name == "closewindow" && address) {
        floatedAtStart_.erase(*address);
        if (pending_ && pending_->window.id == *address) answer(std::nullopt);
        gone_.call(WindowRef{*address});
    } else if (event.name == "configreloaded") {
        readBorder();
    }
}

std::unique_ptr<Subscription> HyprlandWindowSystem::onWindowGone(std::function<void(WindowRef)> gone) {
    return gone_.add(std::move(gone));
}

WindowInfo HyprlandWindowSystem::infoOf(const Client& client) const {
    return WindowInfo{WindowRef{client.address}, client.appId, client.title,
                      !floatedAtStart_.contains(client.address)};
}

std::vector<WindowInfo> HyprlandWindowSystem::windows() {
    const auto all = allClients();
    if (!all) return {};
    std::vector<WindowInfo> result;
    // A special workspace is Hyprland's scratchpad: what is kept there is out of the way on purpose.
    for (const Client& c : *all) {
        if (!c.special) result.push_back(infoOf(c));
    }
    return result;
}

std::unique_ptr<Subscription> HyprlandWindowSystem::onWindowAppeared(std::function<void(const WindowInfo&)> appeared) {
    return appeared_.add(std::move(appeared));
}

}  // namespace qorl::hyprland
