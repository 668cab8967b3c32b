// The editor's widgets driven as a user would: rows, recording, actions, custom fields, cycles, save.
#include "EditorGuiHelpers.hpp"

#include "editor/ActionCatalog.hpp"
#include "editor/ConfigEditorView.hpp"

#include <QCheckBox>
#include <QScrollArea>

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using namespace gui_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = Action;
namespace P = EditorProblem;

// Opens the real window on a model whose writes and suspensions land in app, then compares three
// sides: what the widgets show, what the model holds and what the application was asked to do. The
// helpers row, recorder and picker search again at every call, so an index means the row's present
// place in the list. Clicks and key presses handle pending events before they return, so the next
// look sees their effect.
class EditorView : public testing::Test {
protected:
    void open(std::vector<ShortcutBinding> rows = {}, std::optional<std::string> loadError = std::nullopt) {
        controller = std::make_unique<ConfigEditorWindowController>(
            makeModel(app, QorlConfig{std::move(rows)}, std::move(loadError)), [this] { ++app->closes; });
        controller->showWindow();
        window = controller->window();
        // Key presses go to the widget with the focus, which needs an active window. A failed
        // ASSERT leaves only this function: the test is marked as failed, but its body still runs
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // The window is ended here and the events still waiting are handled, so that they don't run
    // into the next test.
    void TearDown() override {
        controller.reset();
        QApplication::processEvents();
    }
    ConfigEditorModel& model() { return controller->model(); }
    QPushButton* button(const char* name) { return child<QPushButton>(window, name); }
    // A missing row gives null, and a search below null finds nothing, so recorder and picker give
    // null as well. The helpers click and choose report that as a failed assertion.
    ShortcutRow* row(std::size_t index) {
        const auto rows = rowsShown(window);
        return index < rows.size() ? rows[index] : nullptr;
    }
    QPushButton* recorder(std::size_t index) { return child<QPushButton>(row(index), "recorder"); }
    ActionPicker* picker(std::size_t index) { return child<ActionPicker>(row(index), "actionPicker"); }
    const Action& actionOf(std::size_t index) { return model().shortcuts().at(index).action; }
    // The key goes to whatever has the focus, as from a real keyboard, so a test notices when the
    // focus has moved or a recording takes the key first. The window itself is used when nothing
    // has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }

    std::shared_ptr<AppSide> app = std::make_shared<AppSide>();
    std::unique_ptr<ConfigEditorWindowController> controller;
    // Set by open. A test that resets the controller must open again before it uses this or the
    // helpers that search in it.
    QWidget* window = nullptr;
};

TEST_F(EditorView, EmptyEditorInvitesToAddAndAddedRowAsksForKeys) {
    open();
    QLabel* empty = child<QLabel>(window, "emptyText");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No shortcuts yet. Click Add Shortcut to create one.");
    // The search skips hidden widgets, so null means that the user does not see the list, whether
    // it is hidden or was not made at all.
    EXPECT_EQ(child<QWidget>(window, "shortcutList"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), button("addShortcut"));
    EXPECT_FALSE(button("revert")->isEnabled());
    EXPECT_FALSE(button("save")->isEnabled());
    EXPECT_EQ(child<QWidget>(window, "loadWarning"), nullptr);

    click(button("addShortcut"));
    EXPECT_EQ(child<QLabel>(window, "emptyText"), nullptr);
    ASSERT_EQ(rowsShown(window).size(), 1u);
    EXPECT_EQ(recorder(0)->text(), "Record Shortcut");
    EXPECT_EQ(recorder(0)->toolTip(), "Click, then press the shortcut");
    EXPECT_EQ(picker(0)->currentText(), "Left Half");
    EXPECT_THAT(problemsShown(row(0)), ElementsAre(P::recordShortcut));
    EXPECT_TRUE(button("revert")->isEnabled());
    EXPECT_FALSE(button("save")->isEnabled());
}

TEST_F(EditorView, TheKeyboardStartsOnTheFirstRowsRecorder) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}, {"ctrl+cmd+right", A::half(A::Side::right)}});
    EXPECT_EQ(QApplication::focusWidget(), recorder(0));
    // Space presses a focused button in Qt, so a recording can be started without the mouse.
    QTest::keyClick(recorder(0), Qt::Key_Space);
    EXPECT_EQ(model().recordingId(), model().shortcuts()[0].id);
}

TEST_F(EditorView, AnAddedRowBelowTheFoldComesIntoSightWithTheKeyboard) {
    // Rows of different heights, some with problems that wrap, so the list settles over several passes.
    std::vector<ShortcutBinding> rows;
    // Six rounds of three make 18 rows above the added one. Since every round repeats the same
    // keys, the rows with readable keys are also duplicates of each other, which adds further
    // lines of problems.
    for (int i = 0; i < 6; ++i) {
        rows.push_back({"shift+q", A::moveToCenter()});
        rows.push_back({"ctrl+f1", A::custom(0.25, 0.25, 0.5, 0)});
        rows.push_back({"ctrl+cmd+up", A::cycle({A::fullscreen(), A::custom(0.1, 0.2, 1.3, 0.5)})});
    }
    open(rows);
    click(button("addShortcut"));
    auto* view = child<ConfigEditorView>(window, "configEditorView");
    ASSERT_NE(view, nullptr);
    ShortcutRow* added = view->rowWidget(model().shortcuts().back().id);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), added->recorderButton());
    auto* list = child<QScrollArea>(window, "shortcutList");
    ASSERT_NE(list, nullptr);
    QTest::qWait(50);  // the list settles; it is scrolled once, not followed
    const auto problem = children<QLabel>(added, "problem");
    ASSERT_EQ(problem.size(), 1u);
    // The problem's label is measured and not the focused button, because a list scrolled just far
    // enough for the button could still cut off the message that says what to do.
    const QRect shown(problem[0]->mapTo(list->viewport(), QPoint(0, 0)), problem[0]->size());
    EXPECT_TRUE(list->viewport()->rect().contains(shown));
}

TEST_F(EditorView, LoadWarningShowsTheFileErrorAboveTheRows) {
    // A row is given along with the error to show that the warning stands beside the rows and does
    // not take their place.
    open({{"ctrl+cmd+up", A::fullscreen()}}, "bad");
    QLabel* text = child<QLabel>(window, "loadWarningText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "The config file has an error, so the editor started empty. Saving replaces the file. (bad)");
    EXPECT_EQ(rowsShown(window).size(), 1u);
}

// Whether the widget is shown whole inside the window's list, not cut off or pushed out of sight.
bool wholeInSight(QWidget* widget) {
    auto* list = widget->window()->findChild<QScrollArea*>();
    if (!list) return false;
    // Qt's mapTo needs the viewport to be an ancestor of the widget, so this can only be asked of
    // widgets inside the list.
    const QRect inList(widget->mapTo(list->viewport(), QPoint(0, 0)), widget->size());
    return list->viewport()->rect().contains(inList);
}

// Keys text of any length, as a hand-edited file can hold: the row and its problem stay short
// and the row can still be removed.
TEST_F(EditorView, LongUnreadableKeysAreShortenedAndTheRowStaysUsable) {
    // The second length is 1,048,576 characters, enough to show whether the work or the width of
    // the row grows with the text.
    for (const std::size_t length : {std::size_t{3000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        const std::string keys = "ctrl+" + std::string(length, 'x');
        open({{keys, A::restore()}, {"ctrl+cmd+u", A::fullscreen()}});
        ASSERT_EQ(rowsShown(window).size(), 2u);

        const QString shownKeys = recorder(0)->text();
        EXPECT_TRUE(shownKeys.startsWith("ctrl+xxx")) << shownKeys.toStdString();
        EXPECT_TRUE(shownKeys.endsWith(QChar(0x2026))) << shownKeys.toStdString();
        // The shown text, ellipsis included, must fit the button as it is laid out, not merely be
        // shorter than the keys.
        EXPECT_LE(recorder(0)->fontMetrics().horizontalAdvance(shownKeys), recorder(0)->width());

        const auto problems = problemsShown(row(0));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], P::unreadableKeys(keys));
        // The message shortens the keys by itself: they are at least 3005 bytes long here, and the
        // whole text must stay below 200.
        EXPECT_LT(problems[0].size(), 200u);

        QToolButton* remove = child<QToolButton>(row(0), "removeShortcut");
        ASSERT_NE(remove, nullptr);
        // A simulated click can reach a button that a user could not, so its place is checked
        // before it is clicked.
        EXPECT_TRUE(wholeInSight(remove));
        click(remove);
        ASSERT_EQ(model().shortcuts().size(), 1u);
        EXPECT_EQ(model().shortcuts()[0].keys, "ctrl+cmd+u");
        // The next open builds its controller before the assignment drops the old one, so without
        // this reset two of them would be alive for a moment.
        controller.reset();
    }
}

TEST_F(EditorView, RecordsCtrlCmdLeftFromKeyPressesWithShortcutsSuspended) {
    open();
    click(button("addShortcut"));
    click(recorder(0));
    EXPECT_EQ(recorder(0)->text(), "Press keys\u2026");
    EXPECT_EQ(recorder(0)->toolTip(), "Press the new shortcut, or Esc to cancel");
    EXPECT_THAT(app->suspensions, ElementsAre(true));

    press(Qt::Key_Control, Qt::ControlModifier);  // a modifier alone records nothing
    EXPECT_EQ(model().recordingId(), model().shortcuts()[0].id);
    // Qt's Meta modifier is written as cmd in the config and shown as Super on the button, where
    // the arrow key appears as an arrow sign.
    press(Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier);

    EXPECT_EQ(model().shortcuts()[0].keys, "ctrl+cmd+left");
    EXPECT_EQ(recorder(0)->text(), "Ctrl+Super+\u2190");
    // The first complete shortcut ends the recording, and the hot keys work again without a
    // further click.
    EXPECT_THAT(app->suspensions, ElementsAre(true, false));
    EXPECT_THAT(problemsShown(row(0)), IsEmpty());
    EXPECT_TRUE(button("save")->isEnabled());
}

TEST_F(EditorView, CtrlSWhileRecordingIsRecordedNotSaved) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    model().setAction(model().shortcuts()[0].id, A::restore());  // something to save
    ASSERT_TRUE(button("save")->isEnabled());
    click(recorder(0));
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(model().shortcuts()[0].keys, "ctrl+s");
    EXPECT_FALSE(button("save")->isDown());  // a shortcut would have pressed it
    EXPECT_THAT(app->written, IsEmpty());

    press(Qt::Key_S, Qt::ControlModifier);  // not recording any more: saves
    // Qt holds a button that was pressed by its shortcut down for a moment before it clicks, so
    // the write comes after press has returned. For the same reason an empty list of writes proved
    // little above, and isDown was checked too.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->written.empty(); }, 5000));
    ASSERT_EQ(app->written.size(), 1u);
    EXPECT_EQ(app->written[0].shortcuts.at(0).keys, "ctrl+s");
    EXPECT_FALSE(button("save")->isEnabled());
}

TEST_F(EditorView, EscapeCancelsAndAnUnwritableKeyKeepsRecording) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    click(recorder(0));
    // Neither this key nor the two after it can be written as a shortcut. They must be swallowed
    // without ending the recording or changing the row, and only Escape ends it.
    press(Qt::Key_Space, Qt::ControlModifier);
    press(Qt::Key_F1, Qt::ControlModifier);
    press(Qt::Key_Tab);  // would otherwise move the focus
    EXPECT_EQ(model().recordingId(), model().shortcuts()[0].id);
    press(Qt::Key_Escape);
    EXPECT_EQ(model().recordingId(), std::nullopt);
    EXPECT_EQ(model().shortcuts()[0].keys, "ctrl+cmd+left");
    EXPECT_EQ(recorder(0)->text(), "Ctrl+Super+\u2190");
    EXPECT_FALSE(model().hasUnsavedChanges());
}

TEST_F(EditorView, PressingTheRecordingButtonAgainStopsWithoutChange) {
    open({{"ctrl+f1", A::half(A::Side::left)}});
    // Keys that can't be read are shown as they stand in the config, without the signs and
    // capitals that readable ones get.
    EXPECT_EQ(recorder(0)->text(), "ctrl+f1");
    click(recorder(0));
    click(recorder(0));
    EXPECT_EQ(model().recordingId(), std::nullopt);
    EXPECT_EQ(recorder(0)->text(), "ctrl+f1");
    // Stopping by a second click must lift the suspension just as a recorded shortcut does.
    EXPECT_THAT(app->suspensions, ElementsAre(true, false));
}

TEST_F(EditorView, DuplicateKeysProblemComesAndGoes) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}, {"ctrl+cmd+right", A::half(A::Side::right)}});
    click(recorder(1));
    press(Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier);
    // The problem belongs to both rows, although only the second was edited, so a change in one
    // row has to refresh the others as well.
    EXPECT_THAT(problemsShown(row(0)), ElementsAre(P::duplicateKeys));
    EXPECT_THAT(problemsShown(row(1)), ElementsAre(P::duplicateKeys));
    EXPECT_FALSE(button("save")->isEnabled());

    click(recorder(1));
    // A key without a modifier can be written, so it is recorded and ends the recording. That it
    // is a poor choice is then told as a problem of the row. The first row loses its own problem,
    // as the keys now differ.
    press(Qt::Key_X);
    EXPECT_THAT(problemsShown(row(0)), IsEmpty());
    EXPECT_THAT(problemsShown(row(1)), ElementsAre(P::needsModifier));

    click(recorder(1));
    press(Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model().shortcuts()[1].keys, "ctrl+alt+up");
    EXPECT_THAT(problemsShown(row(1)), IsEmpty());
    EXPECT_TRUE(button("save")->isEnabled());
}

TEST_F(EditorView, PickingAPresetChangesTheAction) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    choose(picker(0), "Next Display");
    EXPECT_EQ(actionOf(0), A::nextScreen());
    EXPECT_EQ(picker(0)->currentText(), "Next Display");
    EXPECT_TRUE(button("revert")->isEnabled());

    choose(picker(0), "Left Half");  // back to the saved action: clean again
    EXPECT_FALSE(button("revert")->isEnabled());
    EXPECT_FALSE(button("save")->isEnabled());
}

TEST_F(EditorView, CustomRectangleIsTypedAsPercentages) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    choose(picker(0), "Custom\u2026");
    // A new custom rectangle is half the screen in each direction and centred: 0.25 on either side
    // of 0.5.
    EXPECT_EQ(actionOf(0), A::custom(0.25, 0.25, 0.5, 0.5));
    QLineEdit* width = child<QLineEdit>(row(0), "customWidth");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(child<QLineEdit>(row(0), "customX")->text(), "25%");
    EXPECT_EQ(width->text(), "50%");

    // The value goes to the model as 1.2 although it is too large. Holding it there lets the row
    // name the problem while the user goes on typing.
    typeInto(width, "120%");
    EXPECT_EQ(actionOf(0), A::custom(0.25, 0.25, 1.2, 0.5));
    EXPECT_THAT(problemsShown(row(0)), ElementsAre(P::badCustom));
    EXPECT_FALSE(button("save")->isEnabled());

    // The percent sign may be left out: 40 still means 40%, or 0.4, and not forty times the
    // screen.
    typeInto(width, "40");
    EXPECT_EQ(actionOf(0), A::custom(0.25, 0.25, 0.4, 0.5));
    EXPECT_THAT(problemsShown(row(0)), IsEmpty());
    EXPECT_EQ(width->text(), "40");  // kept as typed while the field has focus
    EXPECT_TRUE(width->hasFocus());
    // Return finishes the edit, and only then is the text put into its regular form with the
    // percent sign.
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_EQ(width->text(), "40%");

    choose(picker(0), "Custom\u2026");  // choosing it again keeps the values
    EXPECT_EQ(actionOf(0), A::custom(0.25, 0.25, 0.4, 0.5));
    choose(picker(0), "Maximize");
    EXPECT_EQ(child<QLineEdit>(row(0), "customWidth"), nullptr);
}

TEST_F(EditorView, GapsAreTypedInPixelsAboveTheRowsWithTheirProblem) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    QLineEdit* gaps = child<QLineEdit>(window, "gaps");
    ASSERT_NE(gaps, nullptr);
    EXPECT_EQ(gaps->text(), "0");
    // Both places are taken in the window's coordinates, since the field and the row have
    // different parents.
    EXPECT_LT(gaps->mapTo(window, QPoint(0, 0)).y(), row(0)->mapTo(window, QPoint(0, 0)).y());
    EXPECT_EQ(child<QLabel>(window, "gapsProblem"), nullptr);

    for (const char* bad : {"-4", "2000", "7.5", "eight"}) {
        typeInto(gaps, bad);
        QLabel* problem = child<QLabel>(window, "gapsProblem");
        ASSERT_NE(problem, nullptr) << bad;
        EXPECT_EQ(problem->text().toStdString(), P::badGaps) << bad;
        EXPECT_FALSE(button("save")->isEnabled()) << bad;
        // The text stays as typed even when it is no number at all, so the user can correct it
        // instead of starting over.
        EXPECT_EQ(gaps->text(), QString::fromLatin1(bad));  // kept as typed
    }
    QTest::keyClick(gaps, Qt::Key_Backspace, Qt::NoModifier);  // "eigh"
    // Calling typeInto with an empty text would select the old text and type nothing over it, so
    // the field is emptied by hand.
    gaps->selectAll();
    QTest::keyClick(gaps, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(gaps->text(), "");
    EXPECT_NE(child<QLabel>(window, "gapsProblem"), nullptr) << "an empty field is no number of pixels";

    typeInto(gaps, "12");
    EXPECT_EQ(model().gaps(), 12);
    EXPECT_EQ(child<QLabel>(window, "gapsProblem"), nullptr);
    ASSERT_TRUE(button("save")->isEnabled());
    click(button("save"));
    ASSERT_EQ(app->written.size(), 1u);
    EXPECT_EQ(app->written.back().gaps, 12);

    typeInto(gaps, "30");
    click(button("revert"));
    // Revert goes back to the 12 saved just before, not to the 0 the window was opened with, and
    // it also replaces the text in the field.
    EXPECT_EQ(gaps->text(), "12");
}

TEST_F(EditorView, AcrossDisplaysIsACheckboxBesideTheGaps) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    QCheckBox* across = child<QCheckBox>(window, "acrossDisplays");
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(across->text(), "Move to the next display when pressed again");
    EXPECT_FALSE(across->isChecked());
    const QLineEdit* gaps = child<QLineEdit>(window, "gaps");
    const QRect gapsPlace(gaps->mapTo(window, QPoint(0, 0)), gaps->size());
    const QRect acrossPlace(across->mapTo(window, QPoint(0, 0)), across->size());
    EXPECT_GT(acrossPlace.left(), gapsPlace.right()) << "to the right of the gaps";
    // The middle of the field has to lie between the checkbox's top and bottom. Equal tops would
    // ask too much, as the two widgets may differ in height.
    EXPECT_TRUE(acrossPlace.top() <= gapsPlace.center().y() && gapsPlace.center().y() <= acrossPlace.bottom())
        << "on the gaps' line";

    click(across);
    EXPECT_TRUE(model().acrossDisplays());
    ASSERT_TRUE(button("save")->isEnabled());
    click(button("save"));
    ASSERT_EQ(app->written.size(), 1u);
    EXPECT_TRUE(app->written.back().acrossDisplays);

    click(across);
    EXPECT_FALSE(across->isChecked());
    click(button("revert"));
    // The box follows the model back to the saved state, which has been checked since the save
    // above.
    EXPECT_TRUE(across->isChecked());
}

TEST_F(EditorView, HelpTextOfTheYFieldDiffers) {
    open({{"ctrl+u", A::custom(0, 0, 1, 1)}});
    EXPECT_EQ(child<QLineEdit>(row(0), "customX")->parentWidget()->toolTip(), "Fraction of the screen");
    // The y value counts from the bottom edge, unlike widget coordinates, which count from the
    // top, so this field needs a help text of its own.
    EXPECT_EQ(child<QLineEdit>(row(0), "customY")->parentWidget()->toolTip(), "Distance from the bottom of the screen");
    EXPECT_EQ(child<QLineEdit>(row(0), "customHeight")->parentWidget()->toolTip(), "Fraction of the screen");
}

TEST_F(EditorView, TypingKeepsItsTextAndFocusWhileTheModelChangesElsewhere) {
    open({{"ctrl+u", A::custom(0, 0, 1, 1)}, {"ctrl+i", A::fullscreen()}});
    QLineEdit* x = child<QLineEdit>(row(0), "customX");
    typeInto(x, "1");
    // The changes go straight to the model, because clicking a button or adding a row by its
    // button could move the focus out of the field. Each of them makes the view refresh while the
    // field is half typed.
    model().setAction(model().shortcuts()[1].id, A::restore());
    model().addShortcut();
    QApplication::processEvents();
    EXPECT_EQ(x->text(), "1");
    EXPECT_TRUE(x->hasFocus());
    x->backspace();  // an empty field waits for a number
    model().addShortcut();
    QApplication::processEvents();
    EXPECT_EQ(x->text(), "");
    EXPECT_TRUE(x->hasFocus());
    // The field is still empty, so this reads as 5%, or 0.05. Had a refresh put the old number
    // back, the 5 would have joined it.
    QTest::keyClicks(x, "5");
    EXPECT_EQ(model().shortcuts()[0].action, A::custom(0.05, 0, 1, 1));
}

TEST_F(EditorView, CycleStepsAreEditedInPlace) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}});
    choose(picker(0), "Cycle\u2026");
    EXPECT_EQ(actionOf(0), A::cycle({A::half(A::Side::left), A::half(A::Side::right)}));

    auto steps = children<ActionPicker>(row(0), "actionPicker");
    ASSERT_EQ(steps.size(), 3u);  // the row's own picker, then one per step
    std::vector<QString> expected;
    // A step has to be a placement, so its pop-up offers the first six sections without their
    // other presets, and after them Custom but no Cycle. The row's own picker does offer Cycle, as
    // used above.
    for (std::size_t s = 0; s < 6; ++s) {
        if (s > 0) expected.push_back("---");
        for (const auto& preset : ActionCatalog::sections()[s]) {
            if (isPlacement(preset.action)) expected.push_back(QString::fromStdString(preset.title));
        }
    }
    expected.push_back("---");
    expected.push_back("Custom\u2026");
    EXPECT_EQ(itemsOf(steps[1]), expected);

    click(child<QToolButton>(row(0), "addStep"));
    ASSERT_EQ(children<ActionPicker>(row(0), "actionPicker").size(), 4u);
    auto ups = children<QToolButton>(row(0), "stepUp");
    auto downs = children<QToolButton>(row(0), "stepDown");
    auto removes = children<QToolButton>(row(0), "stepRemove");
    ASSERT_EQ(ups.size(), 3u);
    // The first step can't go up and the last can't go down, but every step can be removed, so a
    // cycle can end up empty.
    EXPECT_FALSE(ups[0]->isEnabled());
    EXPECT_TRUE(ups[2]->isEnabled());
    EXPECT_TRUE(downs[0]->isEnabled());
    EXPECT_FALSE(downs[2]->isEnabled());
    for (QToolButton* remove : removes) EXPECT_TRUE(remove->isEnabled());

    // Index 3 is the third step, since index 0 is the row's own picker. Moving it up turns left,
    // right, custom into left, custom, right.
    choose(children<ActionPicker>(row(0), "actionPicker")[3], "Custom\u2026");
    click(children<QToolButton>(row(0), "stepUp")[2]);
    EXPECT_EQ(actionOf(0), A::cycle({A::half(A::Side::left), A::custom(0.25, 0.25, 0.5, 0.5), A::half(A::Side::right)}));
    typeInto(child<QLineEdit>(row(0), "customHeight"), "0");
    EXPECT_THAT(problemsShown(row(0)), ElementsAre(P::badCustom));

    // The buttons are searched again in every pass, and the first is always taken, because the
    // remaining steps move up: left, custom, right becomes custom, right, then right, then
    // nothing.
    for (int i = 0; i < 3; ++i) click(children<QToolButton>(row(0), "stepRemove")[0]);
    EXPECT_EQ(actionOf(0), A::cycle({}));
    EXPECT_THAT(problemsShown(row(0)), ElementsAre(P::emptyCycle));
    // An empty cycle keeps its button for adding, so the user can get out of the problem without
    // picking another action. The step added is Left Half, which is valid at once.
    click(child<QToolButton>(row(0), "addStep"));
    EXPECT_THAT(problemsShown(row(0)), IsEmpty());
    EXPECT_EQ(actionOf(0), A::cycle({A::half(A::Side::left)}));
}

TEST_F(EditorView, RemoveSaveAndRevert) {
    open({{"ctrl+cmd+left", A::half(A::Side::left)}, {"ctrl+cmd+right", A::half(A::Side::right)}});
    click(child<QToolButton>(row(0), "removeShortcut"));
    ASSERT_EQ(rowsShown(window).size(), 1u);
    EXPECT_EQ(recorder(0)->text(), "Ctrl+Super+\u2192");

    app->failWrites = "Permission denied";
    click(button("save"));
    QLabel* error = child<QLabel>(window, "saveError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Could not save: Permission denied");
    // The failed save neither brings the removed row back nor drops the edit; the user can try
    // again or revert.
    EXPECT_EQ(rowsShown(window).size(), 1u);

    click(button("revert"));
    EXPECT_EQ(child<QLabel>(window, "saveError"), nullptr);
    EXPECT_EQ(rowsShown(window).size(), 2u);
    EXPECT_FALSE(button("revert")->isEnabled());

    // The earlier failure must leave nothing behind: after the revert, a new edit can be saved and
    // leaves both buttons disabled.
    app->failWrites.reset();
    click(child<QToolButton>(row(1), "removeShortcut"));
    click(button("save"));
    ASSERT_EQ(app->written.size(), 1u);
    // Exactly one write arrived, holding the row that is left. The failed attempt wrote nothing.
    EXPECT_EQ(app->written[0], (QorlConfig{{{"ctrl+cmd+left", A::half(A::Side::left)}}}));
    EXPECT_FALSE(button("save")->isEnabled());
    EXPECT_FALSE(button("revert")->isEnabled());
}

}  // namespace
}  // namespace qorl
