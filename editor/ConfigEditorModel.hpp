// The editor's state: shortcut, app place and layout rows, recording a row's keys, each row's problems, save and
// revert.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"
#include "editor/KeyInterceptor.hpp"
#include "platform/CallbackList.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qorl {

// Unique within one model and never changed while the row exists.
using RowId = std::uint64_t;

// One row of the editor.
struct DraftShortcut {
    RowId id = 0;
    std::string keys;  // may be empty (not recorded yet) or text the grammar rejects
    Action action;
};

// One rule of "apps". It never launches: only a layout's places start their app.
struct DraftAppPlace {
    RowId id = 0;
    AppPlace place;
};

// One layout; its places are edited by position, like a cycle's steps.
struct DraftLayout {
    RowId id = 0;
    std::string name;
    std::string keys;  // as for a shortcut row
    std::vector<AppPlace> places;
};

// The texts a row can show, in the order they are listed.
namespace EditorProblem {
inline constexpr const char* recordShortcut = "Record a shortcut.";
inline constexpr const char* needsModifier = "Add Super, Ctrl or Alt, or the key stops working while you type.";
inline constexpr const char* duplicateKeys = "Another shortcut uses the same keys.";
inline constexpr const char* badCustom = "Custom values must be 0–100%, with width and height above 0%.";
inline constexpr const char* emptyCycle = "Add at least one step to the cycle.";
inline constexpr const char* badGaps = "Gaps must be a whole number of pixels from 0 to 1000.";
inline constexpr const char* typeAppId = "Type the app's id, as qorl windows lists it.";
inline constexpr const char* appIdSpaces = "Take out the spaces around the app id.";
inline constexpr const char* appIdNul = "Take out the NUL character in the app id.";
inline constexpr const char* badDisplay = "Displays are numbered from 1 to 100.";
inline constexpr const char* nameLayout = "Name the layout.";
inline constexpr const char* nameSpaces = "Take out the spaces around the name.";
inline constexpr const char* duplicateName = "Another layout has the same name.";
inline constexpr const char* keysOfAShortcut = "A shortcut uses the same keys and runs instead.";
inline constexpr const char* keysOfALayout = "Another layout uses the same keys.";
inline constexpr const char* noPlaces = "Add at least one app to the layout.";
// "Can't read the shortcut "<keys>".", quoting at most the keys' first 30 characters, then "…".
std::string unreadableKeys(const std::string& keys);
// A problem of a layout's place, numbered as the places are shown: "App 2: Type the app's id, …".
std::string ofPlace(std::size_t index, const std::string& problem);
}  // namespace EditorProblem

class ConfigEditorModel {
public:
    // Writes a configuration to the config file; on failure, the error's description.
    using WriteConfig = std::function<Expected<std::monostate, std::string>(const QorlConfig&)>;
    // true suspends the global shortcuts, false resumes them.
    using SetHotKeysSuspended = std::function<void(bool)>;

    ConfigEditorModel(QorlConfig config, std::optional<std::string> loadError, WriteConfig writeConfig,
                      SetHotKeysSuspended setHotKeysSuspended, std::unique_ptr<KeyInterceptor> keyInterceptor);
    // Ends any recording, so the global shortcuts are never left suspended. Observers are not told.
    ~ConfigEditorModel();

    ConfigEditorModel(const ConfigEditorModel&) = delete;
    ConfigEditorModel& operator=(const ConfigEditorModel&) = delete;

    // Observers are told after every assignment to the rows, the settings, the recording row or the save error.
    [[nodiscard]] std::unique_ptr<Subscription> observe(std::function<void()> onChange);

    const std::vector<DraftShortcut>& shortcuts() const noexcept { return shortcuts_; }
    const std::vector<DraftAppPlace>& appPlaces() const noexcept { return appPlaces_; }
    const std::vector<DraftLayout>& layouts() const noexcept { return layouts_; }
    // As typed: any number, which only a valid one lets the editor save; NaN for text that is no number.
    double gaps() const noexcept { return gaps_; }
    bool acrossDisplays() const noexcept { return acrossDisplays_; }
    std::optional<RowId> recordingId() const noexcept { return recordingId_; }
    const std::optional<std::string>& saveError() const noexcept { return saveError_; }
    const std::optional<std::string>& loadWarning() const noexcept { return loadWarning_; }
    const QorlConfig& savedConfig() const noexcept { return savedConfig_; }

    // Derived on every read, never stored.
    QorlConfig draftConfig() const;
    bool hasUnsavedChanges() const;
    bool canSave() const;
    // The problems of one row, empty when it is fine; compared against the other rows of this model.
    std::vector<std::string> problems(const DraftShortcut& row) const;
    // problems() of every row, in row order, parsing each row's keys once.
    std::vector<std::vector<std::string>> problemsOfAllRows() const;
    // The gaps' problem, if they have one.
    std::optional<std::string> gapsProblem() const;
    std::vector<std::string> problems(const DraftAppPlace& row) const;
    std::vector<std::vector<std::string>> problemsOfAllAppPlaces() const;
    // Layout keys are checked against the shortcuts (which run instead) and the other layouts.
    std::vector<std::string> problems(const DraftLayout& row) const;
    std::vector<std::vector<std::string>> problemsOfAllLayouts() const;

    void addShortcut();
    void removeShortcut(RowId id);
    // Gives a row a new action; an unknown id changes nothing.
    void setAction(RowId id, Action action);
    void setGaps(double gaps);
    void setAcrossDisplays(bool on);

    // App places and layouts: an unknown id changes nothing.
    void addAppPlace();
    void removeAppPlace(RowId id);
    void setAppPlace(RowId id, AppPlace place);  // launch is dropped
    void addLayout();  // with one place to fill in
    // The open windows as a layout's places, for these gaps; given where the desktop's windows can be read.
    using OpenWindowPlaces = std::function<std::vector<AppPlace>(double gaps)>;
    void setOpenWindowPlaces(OpenWindowPlaces places) { openWindowPlaces_ = std::move(places); }
    bool canAddFromOpenWindows() const noexcept { return static_cast<bool>(openWindowPlaces_); }
    // A layout to name, its places the open windows where they are now (with the gaps as typed, when they are
    // valid); nothing without OpenWindowPlaces.
    void addLayoutFromOpenWindows();
    void removeLayout(RowId id);
    void setLayoutName(RowId id, std::string name);
    void setLayoutPlaces(RowId id, std::vector<AppPlace> places);

    void startRecording(RowId id);
    void stopRecording();
    // Recording works for shortcut and layout rows alike.
    // Gives the recording row its new keys and ends the recording.
    void record(std::string keys);

    // true when the rows were written.
    bool save();
    // Makes the rows again from the saved configuration (with new ids).
    void revert();

private:
    void handleRecording(const KeyPress& press);
    void endRecording(bool tellObservers);
    void makeRows(const QorlConfig& config);  // the rows and the settings
    DraftShortcut* findRow(RowId id);  // null when no row has the id
    DraftLayout* findLayout(RowId id);
    DraftAppPlace* findAppPlace(RowId id);
    void changed() const { notifier_.call(); }

    std::vector<DraftShortcut> shortcuts_;
    std::vector<DraftAppPlace> appPlaces_;
    std::vector<DraftLayout> layouts_;
    double gaps_ = 0;
    bool acrossDisplays_ = false;
    std::optional<RowId> recordingId_;
    std::optional<std::string> saveError_;
    std::optional<std::string> loadWarning_;
    QorlConfig savedConfig_;
    WriteConfig writeConfig_;
    SetHotKeysSuspended setHotKeysSuspended_;
    std::unique_ptr<KeyInterceptor> keyInterceptor_;
    OpenWindowPlaces openWindowPlaces_;
    std::unique_ptr<Subscription> keyMonitor_;
    RowId nextId_ = 1;
    CallbackList<> notifier_;
};

}  // namespace qorl
