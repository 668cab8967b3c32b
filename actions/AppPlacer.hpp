// Puts the windows of apps where the configuration says: each new window by the app rules, and every window
// of a layout's apps at once.
#pragma once

#include "actions/ActionDispatcher.hpp"
#include "actions/ConfigModels.hpp"
#include "platform/AppLauncher.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorl {

class AppPlacer {
public:
    // Receives each log line whole, line feed included.
    using LogSink = std::function<void(std::string_view line)>;

    // How long a window of a started app is waited for before the place is forgotten.
    static constexpr std::chrono::milliseconds launchWait{30000};

    // Listens for new windows from now on; no rule applies until configure.
    AppPlacer(WindowSystem& windows, ActionDispatcher& dispatcher, AppLauncher& launcher, RunLoop& runLoop,
              LogSink log);
    AppPlacer(const AppPlacer&) = delete;
    AppPlacer& operator=(const AppPlacer&) = delete;

    // The rules and placement settings in force, from the next window on.
    void configure(const QorlConfig& config);

    // Each place takes the most recently focused placeable window of its app not taken by an earlier place;
    // a place whose app has none starts the app when it says so, and waits for its first window; the
    // others are skipped and named in one log line. A start still waiting for its window is not made again:
    // the window it brings takes this run's place.
    void runLayout(const Layout& layout);

private:
    struct Launch {
        std::uint64_t id;
        std::string app;  // normalized
        AppPlace place;
        std::string layout;
        std::unique_ptr<RunLoopRegistration> expiry;
    };

    void appeared(const WindowInfo& window);
    // A layout place's app id normalized, as configure did, or now for a layout it did not see.
    std::string placeApp(const std::string& app) const;
    // Starts the app for the place, or gives the place to the `earlier`-th start of the app still waiting.
    void launch(const AppPlace& place, const std::string& app, const Layout& layout, std::size_t earlier);
    void expire(std::uint64_t id);

    WindowSystem& windows_;
    ActionDispatcher& dispatcher_;
    AppLauncher& launcher_;
    RunLoop& runLoop_;
    LogSink log_;
    // Ids are normalized once, when the config comes, and each window's once, so that matching compares bytes.
    std::unordered_map<std::string, AppPlace> rules_;  // by normalized app id: the first rule of each app
    std::unordered_map<std::string, std::string> placeApps_;  // the layouts' app ids as written, normalized
    PlacementSettings settings_;
    // Started apps whose first window is awaited, the oldest first.
    std::vector<Launch> launches_;
    std::uint64_t nextLaunch_ = 1;
    // Declared last, so it ends first: no window is reported to a half-destroyed placer.
    std::unique_ptr<Subscription> windowAppeared_;
};

}  // namespace qorl
