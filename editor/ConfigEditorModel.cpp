// Rows, validation, recording, save and revert of the editor.
#include "editor/ConfigEditorModel.hpp"

#include "actions/ActionProblems.hpp"
#include "actions/AppPlaces.hpp"
#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "keys/HotKeyFormatter.hpp"
#include "keys/HotKeyStringParser.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qorl {

std::string EditorProblem::unreadableKeys(const std::string& keys) {
    // Enough of the keys to recognise them; a hand-edited file can hold any length.
    constexpr std::size_t kQuotedCharacters = 30;
    return "Can't read the shortcut \"" + unicode::boundedPrefix(keys, kQuotedCharacters) + "\".";
}

std::string EditorProblem::ofPlace(std::size_t index, const std::string& problem) {
    return "App " + std::to_string(index + 1) + ": " + problem;
}

namespace {

// A shortcut without one of these would fire while the user types.
constexpr std::uint32_t kModifiersThatDisarmTyping =
    ModifierMask::command | ModifierMask::control | ModifierMask::option;
// Only the device-independent flags (above the low 16 bits) describe modifiers.
constexpr std::uint64_t kDeviceIndependentFlags = ~std::uint64_t{0xFFFF};

std::vector<std::string> actionProblems(const Action& action) {
    std::set<std::string> unique;  // each text once, in ascending order
    for (const ActionProblems::Found& found : ActionProblems::of(action)) {
        unique.insert(found.problem == ActionProblems::Problem::badCustom ? EditorProblem::badCustom
                                                                           : EditorProblem::emptyCycle);
    }
    return {unique.begin(), unique.end()};
}

// The keys of a row as far as validation needs them: absent when empty or unreadable.
std::optional<ParsedHotKey> parsedKeys(const std::string& keys) {
    if (keys.empty()) return std::nullopt;
    auto parsed = HotKeyStringParser::parse(keys);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

// Agrees with the equality of parsed shortcuts (characters by canonical equivalence).
std::size_t hashOf(const ParsedHotKey& hotKey) {
    std::size_t h = hotKey.modifiers;
    if (const auto* c = hotKey.target.asCharacter()) {
        h = h * 31 + unicode::canonicalHash(c->text);
    } else if (const auto* k = hotKey.target.asKeyCode()) {
        h = h * 31 + 0x9E3779B9u + k->code;
    }
    return h;
}

// The problems of the keys themselves; returns the parsed keys when the row can be another's duplicate.
std::optional<ParsedHotKey> appendKeysProblems(const std::string& keys, std::vector<std::string>& out) {
    if (keys.empty()) {
        out.emplace_back(EditorProblem::recordShortcut);
        return std::nullopt;
    }
    auto parsed = HotKeyStringParser::parse(keys);
    if (!parsed) {
        out.push_back(EditorProblem::unreadableKeys(keys));
        return std::nullopt;
    }
    if ((parsed->modifiers & kModifiersThatDisarmTyping) == 0) out.emplace_back(EditorProblem::needsModifier);
    return std::move(parsed).value();
}

void appendActionProblems(const Action& action, std::vector<std::string>& out) {
    for (std::string& text : actionProblems(action)) out.push_back(std::move(text));
}

// Whatever the config file would refuse of a place, and its action's problems.
void appendPlaceProblems(const AppPlace& place, std::vector<std::string>& out) {
    if (place.app.empty()) {
        out.emplace_back(EditorProblem::typeAppId);
    } else if (AppPlaces::hasSpacesAround(place.app)) {
        out.emplace_back(EditorProblem::appIdSpaces);
    } else if (AppPlaces::hasNul(place.app)) {
        out.emplace_back(EditorProblem::appIdNul);
    }
    if (place.display && (*place.display < 1 || *place.display > AppPlaces::largestDisplay)) {
        out.emplace_back(EditorProblem::badDisplay);
    }
    appendActionProblems(place.action, out);
}

// Rows' readable keys found by hashing, so that a row's duplicates are one look-up however many rows there are.
class KeysIndex {
public:
    void add(RowId row, ParsedHotKey keys) {
        const std::size_t hash = hashOf(keys);
        byHash_.emplace(hash, Entry{row, std::move(keys)});
    }

    // Whether a row other than `except` has these keys.
    bool hasOther(const ParsedHotKey& keys, std::optional<RowId> except = std::nullopt) const {
        const auto [first, last] = byHash_.equal_range(hashOf(keys));
        return std::any_of(first, last, [&](const auto& entry) {
            return entry.second.row != except && entry.second.keys == keys;
        });
    }

private:
    struct Entry {
        RowId row;
        ParsedHotKey keys;
    };
    std::unordered_multimap<std::size_t, Entry> byHash_;
};

template <typename Row>
KeysIndex keysIndexOf(const std::vector<Row>& rows) {
    KeysIndex index;
    for (const Row& row : rows) {
        if (auto parsed = parsedKeys(row.keys)) index.add(row.id, std::move(*parsed));
    }
    return index;
}

// What a layout row is checked against: the shortcuts' keys, the layouts' keys and names, built once for
// all rows.
struct LayoutsContext {
    struct Named {
        RowId first;
        std::size_t rows;
    };
    KeysIndex shortcutKeys;
    KeysIndex layoutKeys;
    std::unordered_map<std::string, Named> names;  // by AppPlaces::layoutNameKey

    LayoutsContext(const std::vector<DraftShortcut>& shortcuts, const std::vector<DraftLayout>& layouts)
        : shortcutKeys(keysIndexOf(shortcuts)), layoutKeys(keysIndexOf(layouts)) {
        names.reserve(layouts.size());
        for (const DraftLayout& layout : layouts) {
            ++names.try_emplace(AppPlaces::layoutNameKey(layout.name), Named{layout.id, 0}).first->second.rows;
        }
    }

    bool hasOtherNamed(const DraftLayout& row) const {
        const auto named = names.find(AppPlaces::layoutNameKey(row.name));
        return named != names.end() && (named->second.rows > 1 || named->second.first != row.id);
    }
};

std::vector<std::string> layoutProblems(const DraftLayout& row, const LayoutsContext& context) {
    std::vector<std::string> out;
    if (row.name.empty()) {
        out.emplace_back(EditorProblem::nameLayout);
    } else if (AppPlaces::hasSpacesAround(row.name)) {
        out.emplace_back(EditorProblem::nameSpaces);
    } else if (context.hasOtherNamed(row)) {
        out.emplace_back(EditorProblem::duplicateName);
    }
    // A layout may have no keys: it runs from the menu and `qorl layout` alone.
    if (const auto own = row.keys.empty() ? std::nullopt : appendKeysProblems(row.keys, out)) {
        if (context.shortcutKeys.hasOther(*own)) {
            out.emplace_back(EditorProblem::keysOfAShortcut);
        } else if (context.layoutKeys.hasOther(*own, row.id)) {
            out.emplace_back(EditorProblem::keysOfALayout);
        }
    }
    if (row.places.empty()) out.emplace_back(EditorProblem::noPlaces);
    for (std::size_t i = 0; i < row.places.size(); ++i) {
        std::vector<std::string> own;
        appendPlaceProblems(row.places[i], own);
        for (const std::string& problem : own) out.push_back(EditorProblem::ofPlace(i, problem));
    }
    return out;
}

}  // namespace

ConfigEditorModel::ConfigEditorModel(QorlConfig config, std::optional<std::string> loadError, WriteConfig writeConfig,
                                     SetHotKeysSuspended setHotKeysSuspended,
                                     std::unique_ptr<KeyInterceptor> keyInterceptor)
    : loadWarning_(std::move(loadError)),
      savedConfig_(std::move(config)),
      writeConfig_(std::move(writeConfig)),
      setHotKeysSuspended_(std::move(setHotKeysSuspended)),
      keyInterceptor_(std::move(keyInterceptor)) {
    makeRows(savedConfig_);
}

ConfigEditorModel::~ConfigEditorModel() { endRecording(false); }

std::unique_ptr<Subscription> ConfigEditorModel::observe(std::function<void()> onChange) {
    return notifier_.add(std::move(onChange));
}

void ConfigEditorModel::makeRows(const QorlConfig& config) {
    gaps_ = config.gaps;
    acrossDisplays_ = config.acrossDisplays;
    shortcuts_.clear();
    shortcuts_.reserve(config.shortcuts.size());
    for (const ShortcutBinding& binding : config.shortcuts) {
        shortcuts_.push_back(DraftShortcut{nextId_++, binding.keys, binding.action});
    }
    appPlaces_.clear();
    appPlaces_.reserve(config.apps.size());
    for (const AppPlace& place : config.apps) appPlaces_.push_back(DraftAppPlace{nextId_++, place});
    layouts_.clear();
    layouts_.reserve(config.layouts.size());
    for (const Layout& layout : config.layouts) {
        layouts_.push_back(DraftLayout{nextId_++, layout.name, layout.keys, layout.places});
    }
}

QorlConfig ConfigEditorModel::draftConfig() const {
    QorlConfig config;
    config.shortcuts.reserve(shortcuts_.size());
    for (const DraftShortcut& row : shortcuts_) config.shortcuts.push_back(ShortcutBinding{row.keys, row.action});
    config.gaps = gaps_;
    config.acrossDisplays = acrossDisplays_;
    config.apps.reserve(appPlaces_.size());
    for (const DraftAppPlace& row : appPlaces_) config.apps.push_back(row.place);
    config.layouts.reserve(layouts_.size());
    for (const DraftLayout& row : layouts_) config.layouts.push_back(Layout{row.name, row.keys, row.places});
    return config;
}

bool ConfigEditorModel::hasUnsavedChanges() const { return !(draftConfig() == savedConfig_); }

bool ConfigEditorModel::canSave() const {
    if (!hasUnsavedChanges() || gapsProblem()) return false;
    const auto none = [](const std::vector<std::vector<std::string>>& all) {
        return std::all_of(all.begin(), all.end(), [](const auto& problems) { return problems.empty(); });
    };
    return none(problemsOfAllRows()) && none(problemsOfAllAppPlaces()) && none(problemsOfAllLayouts());
}

std::vector<std::string> ConfigEditorModel::problems(const DraftShortcut& row) const {
    std::vector<std::string> out;
    if (const auto own = appendKeysProblems(row.keys, out)) {
        for (const DraftShortcut& other : shortcuts_) {
            if (other.id == row.id) continue;
            const auto theirs = parsedKeys(other.keys);
            if (theirs && *theirs == *own) {
                out.emplace_back(EditorProblem::duplicateKeys);
                break;
            }
        }
    }
    appendActionProblems(row.action, out);
    return out;
}

std::vector<std::vector<std::string>> ConfigEditorModel::problemsOfAllRows() const {
    // The same rules as problems(), with each row's keys parsed once and duplicates found by hashing,
    // so that a refresh of many rows stays linear.
    const std::size_t n = shortcuts_.size();
    std::vector<std::vector<std::string>> out(n);
    // Empty or unreadable keys stay absent: such a row is no one's duplicate and has none.
    std::vector<std::optional<ParsedHotKey>> parsed(n);
    KeysIndex index;
    for (std::size_t i = 0; i < n; ++i) {
        parsed[i] = appendKeysProblems(shortcuts_[i].keys, out[i]);
        if (parsed[i]) index.add(shortcuts_[i].id, *parsed[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (parsed[i] && index.hasOther(*parsed[i], shortcuts_[i].id)) out[i].emplace_back(EditorProblem::duplicateKeys);
        appendActionProblems(shortcuts_[i].action, out[i]);
    }
    return out;
}

std::vector<std::string> ConfigEditorModel::problems(const DraftAppPlace& row) const {
    std::vector<std::string> out;
    appendPlaceProblems(row.place, out);
    return out;
}

std::vector<std::vector<std::string>> ConfigEditorModel::problemsOfAllAppPlaces() const {
    std::vector<std::vector<std::string>> out;
    out.reserve(appPlaces_.size());
    for (const DraftAppPlace& row : appPlaces_) out.push_back(problems(row));
    return out;
}

std::vector<std::string> ConfigEditorModel::problems(const DraftLayout& row) const {
    return layoutProblems(row, LayoutsContext(shortcuts_, layouts_));
}

std::vector<std::vector<std::string>> ConfigEditorModel::problemsOfAllLayouts() const {
    std::vector<std::vector<std::string>> out;
    if (layouts_.empty()) return out;
    const LayoutsContext context(shortcuts_, layouts_);
    out.reserve(layouts_.size());
    for (const DraftLayout& row : layouts_) out.push_back(layoutProblems(row, context));
    return out;
}

std::optional<std::string> ConfigEditorModel::gapsProblem() const {
    if (isValidGaps(gaps_)) return std::nullopt;
    return EditorProblem::badGaps;
}

void ConfigEditorModel::setGaps(double gaps) {
    gaps_ = gaps;
    changed();
}

void ConfigEditorModel::setAcrossDisplays(bool on) {
    acrossDisplays_ = on;
    changed();
}

void ConfigEditorModel::addShortcut() {
    shortcuts_.push_back(DraftShortcut{nextId_++, "", Action::half(Action::Side::left)});
    changed();
}

void ConfigEditorModel::removeShortcut(RowId id) {
    if (recordingId_ == id) stopRecording();
    std::erase_if(shortcuts_, [id](const DraftShortcut& row) { return row.id == id; });
    changed();
}

void ConfigEditorModel::addAppPlace() {
    appPlaces_.push_back(DraftAppPlace{nextId_++, AppPlace{"", Action::half(Action::Side::left)}});
    changed();
}

void ConfigEditorModel::removeAppPlace(RowId id) {
    std::erase_if(appPlaces_, [id](const DraftAppPlace& row) { return row.id == id; });
    changed();
}

void ConfigEditorModel::setAppPlace(RowId id, AppPlace place) {
    DraftAppPlace* row = findAppPlace(id);
    if (!row) return;
    place.launch = false;
    row->place = std::move(place);
    changed();
}

void ConfigEditorModel::addLayout() {
    layouts_.push_back(DraftLayout{nextId_++, "", "", {AppPlace{"", Action::half(Action::Side::left)}}});
    changed();
}

void ConfigEditorModel::addLayoutFromOpenWindows() {
    if (!openWindowPlaces_) return;
    layouts_.push_back(DraftLayout{nextId_++, "", "", openWindowPlaces_(isValidGaps(gaps_) ? gaps_ : savedConfig_.gaps)});
    changed();
}

void ConfigEditorModel::removeLayout(RowId id) {
    if (recordingId_ == id) stopRecording();
    std::erase_if(layouts_, [id](const DraftLayout& row) { return row.id == id; });
    changed();
}

void ConfigEditorModel::setLayoutName(RowId id, std::string name) {
    DraftLayout* row = findLayout(id);
    if (!row) return;
    row->name = std::move(name);
    changed();
}

void ConfigEditorModel::setLayoutPlaces(RowId id, std::vector<AppPlace> places) {
    DraftLayout* row = findLayout(id);
    if (!row) return;
    row->places = std::move(places);
    changed();
}

DraftLayout* ConfigEditorModel::findLayout(RowId id) {
    const auto it = std::find_if(layouts_.begin(), layouts_.end(), [id](const auto& row) { return row.id == id; });
    return it == layouts_.end() ? nullptr : &*it;
}

DraftAppPlace* ConfigEditorModel::findAppPlace(RowId id) {
    const auto it = std::find_if(appPlaces_.begin(), appPlaces_.end(), [id](const auto& row) { return row.id == id; });
    return it == appPlaces_.end() ? nullptr : &*it;
}

DraftShortcut* ConfigEditorModel::findRow(RowId id) {
    const auto it = std::find_if(shortcuts_.begin(), shortcuts_.end(), [id](const auto& row) { return row.id == id; });
    return it == shortcuts_.end() ? nullptr : &*it;
}

void ConfigEditorModel::setAction(RowId id, Action action) {
    DraftShortcut* row = findRow(id);
    if (!row) return;
    row->action = std::move(action);
    changed();
}

void ConfigEditorModel::startRecording(RowId id) {
    stopRecording();
    recordingId_ = id;
    changed();
    if (setHotKeysSuspended_) setHotKeysSuspended_(true);
    // The interception belongs to this model and ends with it, so the handler never sees a dead model.
    keyMonitor_ = keyInterceptor_->interceptKeyPresses([this](const KeyPress& press) { handleRecording(press); });
}

void ConfigEditorModel::stopRecording() { endRecording(true); }

void ConfigEditorModel::endRecording(bool tellObservers) {
    keyMonitor_.reset();
    if (!recordingId_) return;
    recordingId_.reset();
    if (tellObservers) changed();
    if (setHotKeysSuspended_) setHotKeysSuspended_(false);
}

void ConfigEditorModel::handleRecording(const KeyPress& press) {
    if (press.keyCode == KeyCode::escape) {
        stopRecording();
        return;
    }
    const std::optional<std::string_view> characters =
        press.characters ? std::optional<std::string_view>(*press.characters) : std::nullopt;
    auto keys = HotKeyFormatter::keysString(press.modifiers & kDeviceIndependentFlags, press.keyCode, characters);
    if (keys) {
        record(std::move(*keys));
    } else {
        keyInterceptor_->beep();
    }
}

void ConfigEditorModel::record(std::string keys) {
    if (!recordingId_) return;
    if (DraftShortcut* row = findRow(*recordingId_)) {
        row->keys = std::move(keys);
    } else if (DraftLayout* layout = findLayout(*recordingId_)) {
        layout->keys = std::move(keys);
    } else {
        return;
    }
    changed();
    stopRecording();
}

bool ConfigEditorModel::save() {
    stopRecording();
    if (!canSave()) return false;
    QorlConfig config = draftConfig();
    const auto written = writeConfig_(config);
    if (!written) {
        saveError_ = "Could not save: " + written.error();
        changed();
        return false;
    }
    savedConfig_ = std::move(config);
    saveError_.reset();
    changed();
    return true;
}

void ConfigEditorModel::revert() {
    stopRecording();
    makeRows(savedConfig_);
    changed();
    saveError_.reset();
    changed();
}

}  // namespace qorl
