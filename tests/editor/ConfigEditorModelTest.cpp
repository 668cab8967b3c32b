// The editor model's rows, problems, unsaved changes, save and revert.
#include "editor/ConfigEditorModel.hpp"

#include "EditorModelFakes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using testing_support::configOf;
using testing_support::FakePlatform;
using testing_support::makeModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = Action;
namespace P = EditorProblem;

const A leftHalf = A::half(A::Side::left);
const A rightHalf = A::half(A::Side::right);

std::vector<std::string> texts(std::initializer_list<std::string> list) { return list; }

struct ProblemCase {
    const char* name;
    std::vector<ShortcutBinding> rows;
    std::size_t row;  // the row whose problems are checked
    std::vector<std::string> expected;
};

class ProblemsOfARow : public testing::TestWithParam<ProblemCase> {};

// Both ways of asking (one row, or all rows at once for a refresh) must agree.
TEST_P(ProblemsOfARow, AreListedInOrder) {
    const auto& c = GetParam();
    auto platform = std::make_shared<FakePlatform>();
    auto model = makeModel(platform, configOf(c.rows));
    EXPECT_EQ(model->problems(model->shortcuts().at(c.row)), c.expected);
    EXPECT_EQ(model->problemsOfAllRows().at(c.row), c.expected);
}

const std::string nfcE = "ctrl+\xC3\xA9";           // é as one code point
const std::string nfdE = "ctrl+e\xCC\x81";          // e followed by a combining acute accent

INSTANTIATE_TEST_SUITE_P(
    Model, ProblemsOfARow,
    testing::Values(
        ProblemCase{"emptyKeys", {{"", leftHalf}}, 0, texts({P::recordShortcut})},
        ProblemCase{"blanksAreNotEmpty", {{"   ", leftHalf}}, 0, texts({P::unreadableKeys("   ")})},
        ProblemCase{"noModifier", {{"x", leftHalf}}, 0, texts({P::needsModifier})},
        ProblemCase{"shiftAlone", {{"shift+x", leftHalf}}, 0, texts({P::needsModifier})},
        ProblemCase{"optionIsEnough", {{"alt+x", leftHalf}}, 0, {}},
        ProblemCase{"arrowWithControl", {{"ctrl+up", leftHalf}}, 0, {}},
        ProblemCase{"unreadableIsQuotedAndNeverDuplicate",
                    {{"ctrl+f1", leftHalf}, {"ctrl+f1", rightHalf}}, 0,
                    texts({"Can't read the shortcut \"ctrl+f1\"."})},
        ProblemCase{"sameKeysInOtherOrder",
                    {{"ctrl+cmd+left", leftHalf}, {"cmd+ctrl+left", rightHalf}}, 1, texts({P::duplicateKeys})},
        ProblemCase{"sameKeysOtherCase",
                    {{"ctrl+cmd+A", leftHalf}, {"cmd+ctrl+a", rightHalf}}, 0, texts({P::duplicateKeys})},
        ProblemCase{"threeAlikeNameItOnce",
                    {{"ctrl+u", leftHalf}, {"ctrl+u", rightHalf}, {"ctrl+U", leftHalf}}, 1, texts({P::duplicateKeys})},
        ProblemCase{"canonicallyEqualCharacters", {{nfcE, leftHalf}, {nfdE, rightHalf}}, 1, texts({P::duplicateKeys})},
        ProblemCase{"differentModifiersDiffer", {{"ctrl+u", leftHalf}, {"ctrl+shift+u", rightHalf}}, 0, {}},
        ProblemCase{"modifierProblemThenDuplicate",
                    {{"x", leftHalf}, {"x", rightHalf}}, 1, texts({P::needsModifier, P::duplicateKeys})},
        ProblemCase{"emptyRowsAreNoOnesDuplicate", {{"", leftHalf}, {"", rightHalf}}, 1, texts({P::recordShortcut})},
        ProblemCase{"customWholeScreen", {{"ctrl+u", A::custom(0, 0, 1, 1)}}, 0, {}},
        ProblemCase{"customZeroWidth", {{"ctrl+u", A::custom(0, 0, 0, 1)}}, 0, texts({P::badCustom})},
        ProblemCase{"customNegativeHeight", {{"ctrl+u", A::custom(0.5, 0, 0.6, -0.1)}}, 0, texts({P::badCustom})},
        ProblemCase{"customBeyondOne", {{"ctrl+u", A::custom(1.2, 0, 0.5, 0.5)}}, 0, texts({P::badCustom})},
        ProblemCase{"customNotANumber", {{"ctrl+u", A::custom(std::nan(""), 0, 0.5, 0.5)}}, 0, texts({P::badCustom})},
        ProblemCase{"emptyCycle", {{"ctrl+u", A::cycle({})}}, 0, texts({P::emptyCycle})},
        ProblemCase{"cycleNamesEachTextOnce",
                    {{"ctrl+u", A::cycle({A::custom(2, 0, 1, 1), A::custom(0, 0, 0, 0), A::custom(0, 0, 0, 1)})}}, 0,
                    texts({P::badCustom})},
        ProblemCase{"nestedCycleTextsSorted",
                    {{"ctrl+u", A::cycle({A::custom(2, 0, 1, 1), A::cycle({})})}}, 0,
                    texts({P::emptyCycle, P::badCustom})},
        ProblemCase{"keysProblemBeforeActionProblem",
                    {{"ctrl+f1", A::cycle({})}}, 0, texts({P::unreadableKeys("ctrl+f1"), P::emptyCycle})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProblemTexts, AreTheProgramsOwnWords) {
    EXPECT_STREQ(P::needsModifier, "Add Super, Ctrl or Alt, or the key stops working while you type.");
    EXPECT_STREQ(P::badCustom, "Custom values must be 0\u2013100%, with width and height above 0%.");
}

class EditorModel : public testing::Test {
protected:
    void open(std::vector<ShortcutBinding> rows, std::optional<std::string> loadError = std::nullopt) {
        model = makeModel(platform, configOf(std::move(rows)), std::move(loadError));
    }
    RowId idOf(std::size_t index) const { return model->shortcuts().at(index).id; }

    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    std::unique_ptr<ConfigEditorModel> model;
};

const std::vector<ShortcutBinding> threeBindings = {
    {"ctrl+cmd+left", leftHalf}, {"ctrl+cmd+right", rightHalf}, {"ctrl+cmd+up", A::fullscreen()}};

TEST_F(EditorModel, StartsCleanWithOneRowPerBindingAndDistinctIds) {
    open(threeBindings, "bad");
    ASSERT_EQ(model->shortcuts().size(), 3u);
    std::set<RowId> ids;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(model->shortcuts()[i].keys, threeBindings[i].keys);
        EXPECT_EQ(model->shortcuts()[i].action, threeBindings[i].action);
        ids.insert(idOf(i));
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(model->hasUnsavedChanges());
    EXPECT_FALSE(model->canSave());
    EXPECT_EQ(model->loadWarning(), "bad");
    EXPECT_EQ(model->recordingId(), std::nullopt);
    EXPECT_THAT(platform->suspensions, IsEmpty());
    EXPECT_EQ(platform->interceptionsStarted, 0);
}

TEST_F(EditorModel, AddedRowNeedsKeysAndMakesTheEditorDirty) {
    open(threeBindings);
    model->addShortcut();
    ASSERT_EQ(model->shortcuts().size(), 4u);
    const DraftShortcut& row = model->shortcuts().back();
    EXPECT_EQ(row.keys, "");
    EXPECT_EQ(row.action, leftHalf);
    EXPECT_THAT(model->problems(row), ElementsAre(P::recordShortcut));
    EXPECT_TRUE(model->hasUnsavedChanges());
    EXPECT_FALSE(model->canSave());
    EXPECT_EQ(model->recordingId(), std::nullopt);
}

TEST_F(EditorModel, ChangingAnActionAndBackLeavesItClean) {
    open(threeBindings);
    model->setAction(idOf(0), A::moveToCenter());
    EXPECT_TRUE(model->canSave());
    model->setAction(idOf(0), leftHalf);
    EXPECT_FALSE(model->hasUnsavedChanges());
    EXPECT_FALSE(model->canSave());
}

TEST_F(EditorModel, KeysInAnotherOrderAreAChange) {
    open(threeBindings);
    model->startRecording(idOf(0));
    model->record("cmd+ctrl+left");
    EXPECT_TRUE(model->hasUnsavedChanges());
}

TEST_F(EditorModel, RemovingEveryRowSavesAnEmptyList) {
    open(threeBindings);
    for (const RowId id : {idOf(0), idOf(1), idOf(2)}) model->removeShortcut(id);
    EXPECT_TRUE(model->canSave());
    EXPECT_TRUE(model->save());
    ASSERT_EQ(platform->written.size(), 1u);
    EXPECT_THAT(platform->written[0].shortcuts, IsEmpty());
}

TEST_F(EditorModel, RemovingAnUnknownIdChangesNothing) {
    open(threeBindings);
    model->removeShortcut(idOf(2) + 1000);
    EXPECT_EQ(model->shortcuts().size(), 3u);
    EXPECT_FALSE(model->hasUnsavedChanges());
}

TEST_F(EditorModel, SaveRefusesRowsWithProblemsWithoutWriting) {
    open(threeBindings);
    model->addShortcut();
    EXPECT_FALSE(model->save());
    EXPECT_THAT(platform->written, IsEmpty());
    EXPECT_EQ(model->saveError(), std::nullopt);
}

TEST_F(EditorModel, FailedWriteKeepsEverythingAndASuccessLaterClearsTheError) {
    open(threeBindings);
    model->setAction(idOf(1), A::moveToCenter());
    const QorlConfig draft = model->draftConfig();
    const auto rowsBefore = model->shortcuts();

    platform->failWrites = "You don't have permission to save the file.";
    EXPECT_FALSE(model->save());
    EXPECT_EQ(model->saveError(), "Could not save: You don't have permission to save the file.");
    EXPECT_TRUE(model->canSave());
    EXPECT_EQ(model->savedConfig(), configOf(threeBindings));
    ASSERT_EQ(model->shortcuts().size(), rowsBefore.size());
    EXPECT_EQ(model->shortcuts()[1].id, rowsBefore[1].id);

    platform->failWrites.reset();
    EXPECT_TRUE(model->save());
    EXPECT_EQ(model->saveError(), std::nullopt);
    ASSERT_EQ(platform->written.size(), 1u);
    EXPECT_EQ(platform->written[0], draft);
    EXPECT_EQ(model->savedConfig(), draft);
    EXPECT_FALSE(model->hasUnsavedChanges());
    EXPECT_EQ(model->shortcuts()[1].id, rowsBefore[1].id);
}

TEST_F(EditorModel, RevertMakesTheSavedRowsAgainWithNewIds) {
    open(threeBindings);
    const RowId firstId = idOf(0);
    model->removeShortcut(idOf(1));
    model->addShortcut();
    platform->failWrites = "disk full";
    model->setAction(idOf(0), A::restore());
    model->removeShortcut(idOf(2));
    ASSERT_FALSE(model->save());
    ASSERT_TRUE(model->saveError());

    model->revert();
    EXPECT_EQ(model->draftConfig(), configOf(threeBindings));
    EXPECT_NE(idOf(0), firstId);
    EXPECT_EQ(model->saveError(), std::nullopt);
    EXPECT_FALSE(model->hasUnsavedChanges());
}

TEST_F(EditorModel, GapsAreSavedWithTheRowsAndOnlyValidOnesCanBe) {
    QorlConfig withGaps = configOf(threeBindings);
    withGaps.gaps = 8;
    model = makeModel(platform, withGaps);
    EXPECT_EQ(model->gaps(), 8);
    EXPECT_EQ(model->gapsProblem(), std::nullopt);

    for (const double bad : {-1.0, 7.5, 1001.0, std::nan("")}) {
        model->setGaps(bad);
        EXPECT_EQ(model->gapsProblem(), P::badGaps) << bad;
        EXPECT_TRUE(model->hasUnsavedChanges()) << bad;
        EXPECT_FALSE(model->canSave()) << bad;
        EXPECT_FALSE(model->save()) << bad;
    }
    EXPECT_THAT(platform->written, IsEmpty());

    model->revert();
    EXPECT_EQ(model->gaps(), 8);
    EXPECT_FALSE(model->hasUnsavedChanges());

    model->setGaps(12);
    ASSERT_TRUE(model->save());
    ASSERT_EQ(platform->written.size(), 1u);
    EXPECT_EQ(platform->written[0].gaps, 12);
    EXPECT_EQ(platform->written[0].shortcuts, withGaps.shortcuts);
    EXPECT_FALSE(model->hasUnsavedChanges());
}

TEST_F(EditorModel, AcrossDisplaysIsSavedWithTheRowsAndRevertedWithThem) {
    QorlConfig across = configOf(threeBindings);
    across.acrossDisplays = true;
    model = makeModel(platform, across);
    EXPECT_TRUE(model->acrossDisplays());

    int notices = 0;
    const auto subscription = model->observe([&] { ++notices; });
    model->setAcrossDisplays(false);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(model->hasUnsavedChanges());
    model->revert();
    EXPECT_TRUE(model->acrossDisplays());
    EXPECT_FALSE(model->hasUnsavedChanges());

    model->setAcrossDisplays(false);
    ASSERT_TRUE(model->save());
    ASSERT_EQ(platform->written.size(), 1u);
    EXPECT_FALSE(platform->written[0].acrossDisplays);
    EXPECT_EQ(platform->written[0].shortcuts, across.shortcuts);
    model->setAcrossDisplays(true);
    EXPECT_TRUE(model->hasUnsavedChanges()) << "compared with what was saved last, not with what was opened";
}

TEST_F(EditorModel, DraftCopiesKeysExactly) {
    open({{" ctrl+cmd+left", leftHalf}});
    EXPECT_EQ(model->draftConfig().shortcuts.at(0).keys, " ctrl+cmd+left");
}

TEST_F(EditorModel, ObserversHearEveryAssignmentUntilTheirSubscriptionEnds) {
    open(threeBindings);
    int calls = 0;
    auto subscription = model->observe([&] { ++calls; });
    model->addShortcut();
    EXPECT_EQ(calls, 1);
    model->setAction(idOf(0), leftHalf);  // an equal value is still an assignment
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(model->save());  // nothing assigned: the rows have a problem
    EXPECT_EQ(calls, 2);
    subscription.reset();
    model->addShortcut();
    EXPECT_EQ(calls, 2);
}

// App places and layouts: each row's problems, as the config file would refuse them and as the keys collide.
struct PlacesCase {
    const char* name;
    std::vector<ShortcutBinding> shortcuts;
    std::vector<AppPlace> apps;
    std::vector<Layout> layouts;
    std::vector<std::vector<std::string>> appProblems;     // of every app place, in order
    std::vector<std::vector<std::string>> layoutProblems;  // of every layout, in order
};

void PrintTo(const PlacesCase& c, std::ostream* os) { *os << c.name; }

class ProblemsOfPlaces : public testing::TestWithParam<PlacesCase> {};

TEST_P(ProblemsOfPlaces, AreListedPerRowAndKeepTheDraftFromBeingSaved) {
    const auto& c = GetParam();
    QorlConfig config = configOf(c.shortcuts);
    config.apps = c.apps;
    config.layouts = c.layouts;
    auto platform = std::make_shared<FakePlatform>();
    auto model = makeModel(platform, QorlConfig{});
    // The rows are typed in as a user would, so that canSave judges a draft.
    for (const ShortcutBinding& b : c.shortcuts) {
        model->addShortcut();
        model->setAction(model->shortcuts().back().id, b.action);
        model->startRecording(model->shortcuts().back().id);
        model->record(b.keys);
    }
    for (const AppPlace& place : c.apps) {
        model->addAppPlace();
        model->setAppPlace(model->appPlaces().back().id, place);
    }
    for (const Layout& layout : c.layouts) {
        model->addLayout();
        const RowId id = model->layouts().back().id;
        model->setLayoutName(id, layout.name);
        model->setLayoutPlaces(id, layout.places);
        model->startRecording(id);
        model->record(layout.keys);
    }
    ASSERT_EQ(model->draftConfig(), config);
    EXPECT_EQ(model->problemsOfAllAppPlaces(), c.appProblems);
    EXPECT_EQ(model->problemsOfAllLayouts(), c.layoutProblems);
    for (std::size_t i = 0; i < c.apps.size(); ++i) EXPECT_EQ(model->problems(model->appPlaces()[i]), c.appProblems[i]);
    for (std::size_t i = 0; i < c.layouts.size(); ++i) EXPECT_EQ(model->problems(model->layouts()[i]), c.layoutProblems[i]);
    bool any = false;
    for (const auto& list : c.appProblems) any = any || !list.empty();
    for (const auto& list : c.layoutProblems) any = any || !list.empty();
    EXPECT_EQ(model->canSave(), !any);
}

Layout layoutOf(std::string name, std::string keys, std::vector<AppPlace> places = {{"foot", leftHalf}}) {
    return Layout{std::move(name), std::move(keys), std::move(places)};
}

INSTANTIATE_TEST_SUITE_P(
    Model, ProblemsOfPlaces,
    testing::Values(
        PlacesCase{"fine", {{"ctrl+cmd+u", leftHalf}}, {{"firefox", rightHalf, 2}, {"Org.Gnome.Terminal.desktop", leftHalf}},
                   {layoutOf("coding", "ctrl+alt+1", {{"code", leftHalf, 1, true}, {"foot", rightHalf}})},
                   {{}, {}}, {{}}},
        PlacesCase{"appIds", {}, {{"", leftHalf}, {" firefox", leftHalf}, {"foot\t", leftHalf}, {std::string("fire") + '\0' + "fox", leftHalf}}, {},
                   {texts({P::typeAppId}), texts({P::appIdSpaces}), texts({P::appIdSpaces}), texts({P::appIdNul})}, {}},
        PlacesCase{"displays", {}, {{"a", leftHalf, 0}, {"a", leftHalf, 101}, {"a", leftHalf, 100}}, {},
                   {texts({P::badDisplay}), texts({P::badDisplay}), {}}, {}},
        PlacesCase{"actionsOfPlaces", {}, {{"a", A::custom(0, 0, 0, 1)}, {"", A::cycle({})}}, {},
                   {texts({P::badCustom}), texts({P::typeAppId, P::emptyCycle})}, {}},
        PlacesCase{"layoutNames", {},  {},
                   {layoutOf("", "ctrl+alt+1"), layoutOf(" coding", "ctrl+alt+2"), layoutOf("Mail", "ctrl+alt+3"),
                    layoutOf("mail", "ctrl+alt+4"), layoutOf("caf\xC3\xA9", "ctrl+alt+5"), layoutOf("CAFE\xCC\x81", "ctrl+alt+6"),
                    layoutOf("Stra\u00dfe", "ctrl+alt+7"), layoutOf("STRASSE", "ctrl+alt+8"), layoutOf("Strasse ", "ctrl+alt+9"),
                    layoutOf("Stra\u00dfen", "ctrl+alt+0")},
                   {},
                   {texts({P::nameLayout}), texts({P::nameSpaces}), texts({P::duplicateName}), texts({P::duplicateName}),
                    texts({P::duplicateName}), texts({P::duplicateName}), texts({P::duplicateName}), texts({P::duplicateName}),
                    texts({P::nameSpaces}), {}}},
        PlacesCase{"layoutKeysAsAShortcutsAre", {}, {},
                   {layoutOf("a", ""), layoutOf("b", "ctrl+f1"), layoutOf("c", "shift+x")},
                   {},
                   // A layout without keys runs from the menu and the command line.
                   {{}, texts({P::unreadableKeys("ctrl+f1")}), texts({P::needsModifier})}},
        PlacesCase{"layoutKeysOfAShortcutOrAnotherLayoutHoweverSpelled",
                   {{"ctrl+alt+1", leftHalf}}, {},
                   {layoutOf("a", "alt+ctrl+1"), layoutOf("b", "cmd+m"), layoutOf("c", "command+M"), layoutOf("d", "cmd+n")},
                   {},
                   {texts({P::keysOfAShortcut}), texts({P::keysOfALayout}), texts({P::keysOfALayout}), {}}},
        PlacesCase{"layoutPlacesNumbered", {}, {},
                   {layoutOf("a", "ctrl+alt+1", {}),
                    layoutOf("b", "ctrl+alt+2", {{"code", leftHalf}, {"", A::custom(0, 0, 2, 1)}, {"foot ", leftHalf, 0}})},
                   {},
                   {texts({P::noPlaces}),
                    texts({P::ofPlace(1, P::typeAppId), P::ofPlace(1, P::badCustom), P::ofPlace(2, P::appIdSpaces),
                           P::ofPlace(2, P::badDisplay)})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProblemTexts, OfAPlaceNameItsNumber) {
    EXPECT_EQ(P::ofPlace(1, P::typeAppId), "App 2: Type the app's id, as qorl windows lists it.");
}

TEST_F(EditorModel, AppPlacesAndLayoutsAreEditedSavedAndReverted) {
    QorlConfig saved = configOf({{"ctrl+cmd+u", A::fullscreen()}});
    saved.apps = {{"firefox", rightHalf, 2}};
    saved.layouts = {layoutOf("coding", "ctrl+alt+1", {{"code", leftHalf, std::nullopt, true}})};
    model = makeModel(platform, saved);
    ASSERT_EQ(model->draftConfig(), saved);
    EXPECT_FALSE(model->hasUnsavedChanges());
    const RowId app = model->appPlaces().at(0).id;
    const RowId layout = model->layouts().at(0).id;
    EXPECT_NE(app, layout);
    EXPECT_NE(app, idOf(0));

    // A rule never launches, whatever it is given.
    model->setAppPlace(app, AppPlace{"chat", A::third(A::ThirdPosition::first), std::nullopt, true});
    EXPECT_EQ(model->appPlaces().at(0).place, (AppPlace{"chat", A::third(A::ThirdPosition::first)}));
    model->setLayoutName(layout, "Coding 2");
    model->setLayoutPlaces(layout, {{"code", leftHalf, std::nullopt, true}, {"foot", rightHalf, 1}});
    model->startRecording(layout);
    model->record("ctrl+alt+2");
    EXPECT_EQ(model->layouts().at(0).keys, "ctrl+alt+2");
    model->addAppPlace();
    EXPECT_FALSE(model->canSave());  // the new place has no app id yet
    model->removeAppPlace(model->appPlaces().back().id);

    QorlConfig expected = configOf({{"ctrl+cmd+u", A::fullscreen()}});
    expected.apps = {{"chat", A::third(A::ThirdPosition::first)}};
    expected.layouts = {layoutOf("Coding 2", "ctrl+alt+2", {{"code", leftHalf, std::nullopt, true}, {"foot", rightHalf, 1}})};
    EXPECT_EQ(model->draftConfig(), expected);
    ASSERT_TRUE(model->save());
    EXPECT_THAT(platform->written, ElementsAre(expected));

    model->removeLayout(model->layouts().at(0).id);
    model->addLayout();
    EXPECT_EQ(model->layouts().at(0).places, (std::vector<AppPlace>{{"", leftHalf}}));
    model->revert();
    EXPECT_EQ(model->draftConfig(), expected);
    EXPECT_FALSE(model->hasUnsavedChanges());
}

// The open windows are placed with the gaps as typed while those are valid, else with the saved ones.
TEST_F(EditorModel, ALayoutFromTheOpenWindowsTakesTheGapsTheyWouldBePlacedWith) {
    QorlConfig config = configOf(threeBindings);
    config.gaps = 4;
    model = makeModel(platform, config);
    model->addLayoutFromOpenWindows();
    EXPECT_TRUE(model->layouts().empty()) << "no windows to read";

    std::vector<double> asked;
    model->setOpenWindowPlaces([&](double gaps) {
        asked.push_back(gaps);
        return std::vector<AppPlace>{{"code", leftHalf}};
    });
    model->setGaps(12);
    model->addLayoutFromOpenWindows();
    model->setGaps(2.5);
    model->addLayoutFromOpenWindows();
    EXPECT_THAT(asked, ElementsAre(12.0, 4.0));
    ASSERT_EQ(model->layouts().size(), 2u);
    EXPECT_EQ(model->layouts()[0].name, "");
    EXPECT_EQ(model->layouts()[0].keys, "");
    EXPECT_EQ(model->layouts()[0].places, (std::vector<AppPlace>{{"code", leftHalf}}));
    EXPECT_THAT(model->problems(model->layouts()[0]), ElementsAre(P::nameLayout));
}

TEST_F(EditorModel, RemovingTheLayoutThatRecordsEndsTheRecording) {
    model = makeModel(platform, QorlConfig{});
    model->addLayout();
    model->startRecording(model->layouts().at(0).id);
    model->removeLayout(model->layouts().at(0).id);
    EXPECT_EQ(model->recordingId(), std::nullopt);
    EXPECT_THAT(platform->suspensions, ElementsAre(true, false));
    EXPECT_FALSE(platform->intercepting());
}

TEST_F(EditorModel, EditsOfUnknownPlacesAndLayoutsChangeNothing) {
    open(threeBindings);
    model->setAppPlace(999, AppPlace{"a", leftHalf});
    model->setLayoutName(999, "x");
    model->setLayoutPlaces(999, {});
    model->removeAppPlace(999);
    model->removeLayout(999);
    EXPECT_FALSE(model->hasUnsavedChanges());
}

}  // namespace
}  // namespace qorl
