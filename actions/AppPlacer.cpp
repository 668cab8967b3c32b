// Puts the windows of apps where the configuration says: each new window by the app rules, and every window
// of a layout's apps at once.
#include "actions/AppPlacer.hpp"

#include "actions/AppIds.hpp"
#include "common/TextElision.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorl {

namespace {

std::string inQuotes(std::string_view text) { return "'" + unicode::logQuote(text) + "'"; }

}  // namespace

AppPlacer::AppPlacer(WindowSystem& windows, ActionDispatcher& dispatcher, AppLauncher& launcher, RunLoop& runLoop,
                     LogSink log)
    : windows_(windows),
      dispatcher_(dispatcher),
      launcher_(launcher),
      runLoop_(runLoop),
      log_(std::move(log)),
      windowAppeared_(windows.onWindowAppeared([this](const WindowInfo& window) { appeared(window); })) {}

void AppPlacer::configure(const QorlConfig& config) {
    rules_.clear();
    rules_.reserve(config.apps.size());
    for (const AppPlace& place : config.apps) rules_.try_emplace(AppIds::normalized(place.app), place);
    placeApps_.clear();
    for (const Layout& layout : config.layouts) {
        for (const AppPlace& place : layout.places) {
            if (!placeApps_.contains(place.app)) placeApps_.emplace(place.app, AppIds::normalized(place.app));
        }
    }
    settings_ = placementSettings(config);
}

void AppPlacer::appeared(const WindowInfo& window) {
    // Dialogs, transient and fixed-size windows stay where their app puts them.
    if (!window.placeable) return;
    const std::string app = AppIds::normalized(window.appId);
    if (app.empty()) return;
    // A window a layout started its app for goes to the layout's place, not the rule's.
    const auto launched = std::find_if(launches_.begin(), launches_.end(), [&](const Launch& l) { return l.app == app; });
    if (launched != launches_.end()) {
        const AppPlace place = std::move(launched->place);
        launches_.erase(launched);
        dispatcher_.place(window.window, place.action, settings_, place.display);
        return;
    }
    const auto rule = rules_.find(app);
    if (rule == rules_.end()) return;
    dispatcher_.place(window.window, rule->second.action, settings_, rule->second.display);
}

std::string AppPlacer::placeApp(const std::string& app) const {
    const auto known = placeApps_.find(app);
    return known != placeApps_.end() ? known->second : AppIds::normalized(app);
}

void AppPlacer::runLayout(const Layout& layout) {
    // One action around its windows' own: a desktop may read once for all of them.
    const ActionScope wholeLayout(windows_);
    const std::vector<WindowInfo> open = windows_.windows();
    std::vector<std::string> apps;
    apps.reserve(open.size());
    for (const WindowInfo& window : open) apps.push_back(window.placeable ? AppIds::normalized(window.appId) : "");
    std::vector<bool> taken(open.size(), false);

    std::string missing;
    // Per app, the places of this run that are waiting for a started app's window.
    std::vector<std::pair<std::string, std::size_t>> waiting;
    for (const AppPlace& place : layout.places) {
        const std::string app = placeApp(place.app);
        std::size_t i = 0;
        while (i < open.size() && (taken[i] || app.empty() || apps[i] != app)) ++i;
        if (i < open.size()) {
            taken[i] = true;
            dispatcher_.place(open[i].window, place.action, settings_, place.display);
        } else if (place.launch) {
            auto counted = std::find_if(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == app; });
            if (counted == waiting.end()) counted = waiting.insert(waiting.end(), {app, 0});
            launch(place, app, layout, counted->second++);
        } else {
            missing += (missing.empty() ? "" : ", ") + inQuotes(place.app);
        }
    }
    if (!missing.empty()) {
        log_("qorl: layout " + inQuotes(layout.name) + ": no window of " + missing +
             " is open, so their places were skipped\n");
    }
}

void AppPlacer::launch(const AppPlace& place, const std::string& app, const Layout& layout, std::size_t earlier) {
    // The app is still starting from an earlier press: a second copy would bring a second window, and the
    // place pressed last is the one the user wants now.
    for (Launch& waiting : launches_) {
        if (waiting.app != app) continue;
        if (earlier == 0) {
            waiting.place = place;
            waiting.layout = layout.name;
            return;
        }
        --earlier;
    }
    if (const auto failure = launcher_.launch(place.app)) {
        log_("qorl: layout " + inQuotes(layout.name) + ": could not start " + inQuotes(place.app) + ": " + *failure + "\n");
        return;
    }
    const std::uint64_t id = nextLaunch_++;
    launches_.push_back(Launch{id, app, place, layout.name,
                               runLoop_.repeatEvery(launchWait,
                                                    [this, id] { expire(id); })});
}

void AppPlacer::expire(std::uint64_t id) {
    const auto it = std::find_if(launches_.begin(), launches_.end(), [&](const Launch& l) { return l.id == id; });
    if (it == launches_.end()) return;
    log_("qorl: layout " + inQuotes(it->layout) + ": " + inQuotes(it->place.app) + " was started, but no window of it " +
         "appeared within " + std::to_string(launchWait.count() / 1000) + " s, so it is no longer waited for\n");
    // Ends the timer that called this, which the run loop allows.
    launches_.erase(it);
}

}  // namespace qorl
