// Saving the open windows as a layout: the windows read from the desktop, the layout written through the store.
#include "app/LayoutSaving.hpp"

#include "actions/AppIds.hpp"
#include "actions/AppPlaces.hpp"
#include "actions/LayoutCapture.hpp"
#include "app/EditorOpening.hpp"
#include "common/TextElision.hpp"
#include "config/ConfigStore.hpp"
#include "keys/HotKeyStringParser.hpp"
#include "keys/ShortcutLookup.hpp"

#include <optional>
#include <utility>

namespace qorl {
namespace {

using Kind = LayoutSaveRefusal::Kind;

constexpr const char* kNoWindows = "This desktop lets Quoril read no windows, so there is nothing to save.";

Unexpected<LayoutSaveRefusal> refused(Kind kind, std::string text) { return unexpected(LayoutSaveRefusal{kind, std::move(text)}); }

// `layout` names the layout as the sentence says it.
std::string leftOut(const LayoutCapture::Skipped& skipped, const std::string& layout) {
    const std::string window = "the window '" + unicode::logQuote(skipped.info.title) + "'";
    const std::string why = skipped.reason == LayoutCapture::Skipped::Reason::noAppId
                                ? " has no app id"
                                : " has the app id '" + unicode::logQuote(skipped.info.appId) +
                                      "', which a layout cannot name (spaces around it or a NUL)";
    return window + why + ", so " + layout + " leaves it out";
}

}  // namespace

OpenWindows readOpenWindows(WindowSystem& windows, std::string_view ownAppId) {
    OpenWindows open;
    const std::string own = AppIds::normalized(ownAppId);
    // One reading of the desktop for all the frames, where the desktop answers that way.
    const ActionScope reading(windows);
    open.screens = windows.screens();
    for (WindowInfo& info : windows.windows()) {
        if (!info.placeable || (!own.empty() && AppIds::normalized(info.appId) == own)) continue;
        if (const std::optional<Frame> frame = windows.frame(info.window)) open.windows.push_back({std::move(info), *frame});
    }
    return open;
}

Expected<SavedLayout, LayoutSaveRefusal> saveAsLayout(const OpenWindows& open, ConfigStore& store,
                                                      const LayoutSaveRequest& request, const LogLine& log) {
    if (request.name.empty() || AppPlaces::hasSpacesAround(request.name) || AppPlaces::hasNul(request.name)) {
        return refused(Kind::invalid, "A layout's name is a name without spaces around it, such as work.");
    }
    if (!request.keys.empty()) {
        if (const auto keys = HotKeyStringParser::parse(request.keys); !keys) {
            return refused(Kind::invalid, ShortcutLookup::describe(keys.error()));
        }
    }
    // The store holds the last configuration that loaded; writing it over a file that does not load would lose
    // whatever the user is in the middle of writing there.
    if (const auto& problem = store.loadError()) {
        return refused(Kind::cannotSave, "The config file does not load (" + *problem +
                                              "), so nothing is written to it; mend it first.");
    }
    QorlConfig config = store.currentConfig();
    const Layout* existing = AppPlaces::findLayout(config.layouts, request.name);
    if (existing != nullptr && !request.replace) {
        return refused(Kind::nameTaken, "There is a layout called '" + unicode::logQuote(existing->name) + "' already.");
    }

    LayoutCapture::Captured captured = LayoutCapture::capture(open.windows, open.screens, config.gaps);
    SavedLayout saved{Layout{request.name, request.keys, std::move(captured.places)}};
    for (const LayoutCapture::Skipped& skipped : captured.skipped) {
        saved.leftOut.push_back(leftOut(skipped, "the layout '" + unicode::logQuote(request.name) + "'"));
        log("qorl: " + saved.leftOut.back() + "\n");
    }
    if (saved.layout.places.empty()) {
        return refused(Kind::nothingToSave, "No open window can be placed by a layout, so none was saved.");
    }

    if (existing != nullptr) {
        // Replacing the windows of a layout keeps its keys unless new ones are given.
        if (saved.layout.keys.empty()) saved.layout.keys = existing->keys;
        config.layouts[static_cast<std::size_t>(existing - config.layouts.data())] = saved.layout;
    } else {
        config.layouts.push_back(saved.layout);
    }
    if (auto written = writeConfigAndReload(store, config); !written) {
        return refused(Kind::cannotSave, written.error());
    }
    return saved;
}

std::vector<AppPlace> placesOfOpenWindows(WindowSystem& windows, std::string_view ownAppId, double gaps, const LogLine& log) {
    const OpenWindows open = readOpenWindows(windows, ownAppId);
    LayoutCapture::Captured captured = LayoutCapture::capture(open.windows, open.screens, gaps);
    for (const LayoutCapture::Skipped& skipped : captured.skipped) log("qorl: " + leftOut(skipped, "the editor's new layout") + "\n");
    return std::move(captured.places);
}

Expected<SavedLayout, LayoutSaveRefusal> saveOpenWindows(WindowSystem* windows, std::string_view ownAppId,
                                                         ConfigStore* store, const LayoutSaveRequest& request,
                                                         const LogLine& log) {
    if (windows == nullptr || store == nullptr) return refused(Kind::cannotSave, kNoWindows);
    return saveAsLayout(readOpenWindows(*windows, ownAppId), *store, request, log);
}

LayoutSaver savingOpenWindows(WindowSystem* windows, std::string_view ownAppId, std::function<ConfigStore*()> store,
                              LogLine log) {
    std::shared_ptr<const OpenWindows> open;
    if (windows != nullptr) open = std::make_shared<const OpenWindows>(readOpenWindows(*windows, ownAppId));
    return [open, store = std::move(store), log = std::move(log)](const LayoutSaveRequest& request)
               -> Expected<SavedLayout, LayoutSaveRefusal> {
        ConfigStore* into = store();
        if (!open || into == nullptr) return refused(Kind::cannotSave, kNoWindows);
        return saveAsLayout(*open, *into, request, log);
    };
}

}  // namespace qorl
