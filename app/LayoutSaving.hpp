// Saving the open windows as a layout: the windows read from the desktop, the layout written through the store.
#pragma once

#include "actions/ConfigModels.hpp"
#include "actions/LayoutCapture.hpp"
#include "common/Expected.hpp"
#include "platform/WindowSystem.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {

class ConfigStore;

struct LayoutSaveRequest {
    std::string name;
    std::string keys{};    // none: the layout runs from the menu and `qorl layout` alone
    // A layout of that name is replaced in its place (keeping its keys when none are given); otherwise refused.
    bool replace = false;
};

struct SavedLayout {
    Layout layout;
    std::vector<std::string> leftOut{};  // a sentence for each window left out, as the log has it
};

struct LayoutSaveRefusal {
    enum class Kind {
        nameTaken,     // a layout has the name, and replacing was not asked for
        invalid,       // the name or the keys are not what the file takes
        nothingToSave, // no window the layout could place
        cannotSave,    // no windows can be read here, or the file does not load or cannot be written
    };
    Kind kind = Kind::invalid;
    std::string text;  // one sentence
};

using LogLine = std::function<void(std::string_view line)>;

// The open windows and where they are, read in one action of the desktop (WindowSystem::windows, the most recently
// focused first, dialogs left out; the interface tells neither minimised windows nor other workspaces' apart, so
// those are read too). This program's own windows (`ownAppId`, as the desktop reports it) are left out: an editor
// open while saving is not part of anyone's layout.
struct OpenWindows {
    std::vector<LayoutCapture::OpenWindow> windows;
    std::vector<Screen> screens;
};
OpenWindows readOpenWindows(WindowSystem& windows, std::string_view ownAppId);

// The open windows as a layout's places with these gaps, for the editor's "Add from Open Windows"; windows left out
// are logged as a save logs them.
std::vector<AppPlace> placesOfOpenWindows(WindowSystem& windows, std::string_view ownAppId, double gaps, const LogLine& log);

// The windows as a new layout of the configuration, written through the store, which reloads: the layout's keys
// work at once. A window the file could not name is left out with a log line.
Expected<SavedLayout, LayoutSaveRefusal> saveAsLayout(const OpenWindows& open, ConfigStore& store,
                                                      const LayoutSaveRequest& request, const LogLine& log);

// Both at once, as a command asks. Without a window system or a store, nothing is saved.
Expected<SavedLayout, LayoutSaveRefusal> saveOpenWindows(WindowSystem* windows, std::string_view ownAppId,
                                                         ConfigStore* store, const LayoutSaveRequest& request,
                                                         const LogLine& log);

// What saves the windows as they were when it was made, under the name it is given later (a dialog asks for it).
using LayoutSaver = std::function<Expected<SavedLayout, LayoutSaveRefusal>(const LayoutSaveRequest&)>;
// The windows read now, when there is a window system; the store looked for at each save, since the dialog may
// outlive it.
LayoutSaver savingOpenWindows(WindowSystem* windows, std::string_view ownAppId, std::function<ConfigStore*()> store,
                              LogLine log);

}  // namespace qorl
