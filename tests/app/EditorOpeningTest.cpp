// The editor on a real config store and file: a user's edits saved to disk, a failing save, a bad file.
#include "app/EditorOpening.hpp"
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"
#include "config/ConfigStore.hpp"
#include "platform/Files.hpp"
#include "platform/PollRunLoop.hpp"

#include "EditorGuiHelpers.hpp"
#include "QtTestApplication.hpp"

#include <QCheckBox>

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {
namespace {

using namespace gui_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = Action;
namespace P = EditorProblem;

// Joins a real ConfigStore, the editor window and a file in a temporary home, so that a click on
// Save runs the whole way to disk and back through the reload callback. Tests prepare the file
// first if they need one, then call openStoreAndEditor().
class EditorOnTheConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qtApplication();
        // Otherwise closing the last window of one test would ask the shared application to quit
        // while later tests still need it.
        QApplication::setQuitOnLastWindowClosed(false);
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
        char pattern[] = "/tmp/qorl-editor-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
        path = home / ".config/qorl/config.json";
    }
    void TearDown() override {
        // The window goes first, while the store its save callback uses still exists, and events
        // still queued are handled before the folder is removed.
        controller.reset();
        QApplication::processEvents();
        std::error_code ignored;
        // A test that stops early can leave the folder without write permission, and then its
        // entries could not be deleted. The error code is ignored because the folder may also be
        // missing or replaced by a file.
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(home, ignored);
    }

    // The store comes first because the model is built from its config and load error. The
    // callbacks capture this fixture, recording each reload, log line and suspension for the tests
    // to read.
    void openStoreAndEditor() {
        store = std::make_unique<ConfigStore>(
            path, [this](const QorlConfig& config) { reloads.push_back(config); }, runLoop,
            [this](std::string_view line) { log += line; });
        controller = std::make_unique<ConfigEditorWindowController>(
            std::make_unique<ConfigEditorModel>(
                store->currentConfig(), store->loadError(),
                [this](const QorlConfig& config) { return writeConfigAndReload(*store, config); },
                [this](bool on) { suspensions.push_back(on); }, std::make_unique<QtKeyInterceptor>()),
            [] {});
        controller->showWindow();
        window = controller->window();
        // A fatal assertion in a helper leaves only the helper, so the test itself goes on after a
        // failure here. The window has to be active for key presses to reach a focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    std::string fileText() const {
        auto text = readFile(path);
        // A failed read is returned as text, so a comparison fails with the reason in its message.
        return text ? text.value() : "(unreadable: " + text.error() + ")";
    }

    ConfigEditorModel& model() { return controller->model(); }
    // Rows are looked up afresh on each call, so no test keeps a pointer to a row across an edit.
    // An index past the end gives nullptr.
    ShortcutRow* row(std::size_t index) {
        const auto rows = rowsShown(window);
        return index < rows.size() ? rows[index] : nullptr;
    }
    QPushButton* button(const char* name) { return child<QPushButton>(window, name); }
    void recordOn(std::size_t index, int key, Qt::KeyboardModifiers modifiers) {
        click(child<QPushButton>(row(index), "recorder"));
        // The key goes to whatever has the focus after the click, as a real key press would, and
        // not straight to the recorder button.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }

    std::filesystem::path home;
    std::filesystem::path path;
    PollRunLoop runLoop;
    // Holds the configs passed to the store's callback. Opening the editor adds none, so tests of
    // a failed save can expect it to be empty.
    std::vector<QorlConfig> reloads;
    // Each recording adds true when it starts and false when it ends.
    std::vector<bool> suspensions;
    std::string log;
    std::unique_ptr<ConfigStore> store;
    std::unique_ptr<ConfigEditorWindowController> controller;
    // Not owned: the window belongs to the controller and is gone after the controller is reset.
    QWidget* window = nullptr;
};

TEST_F(EditorOnTheConfigFile, AUsersEditsAreSavedInTheWritersLayoutAndReloaded) {
    openStoreAndEditor();
    ASSERT_EQ(rowsShown(window).size(), 3u);  // the three default shortcuts

    click(button("addShortcut"));
    // A new row starts without keys, which is itself a problem until something is recorded.
    EXPECT_THAT(problemsShown(row(3)), ElementsAre(P::recordShortcut));
    recordOn(3, Qt::Key_Right, Qt::ControlModifier | Qt::MetaModifier);  // taken by a default shortcut
    // A clash is shown on both rows that share the keys, and recording other keys on one of them
    // clears both.
    EXPECT_THAT(problemsShown(row(2)), ElementsAre(P::duplicateKeys));
    EXPECT_THAT(problemsShown(row(3)), ElementsAre(P::duplicateKeys));
    recordOn(3, Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_THAT(problemsShown(row(2)), IsEmpty());
    EXPECT_THAT(problemsShown(row(3)), IsEmpty());
    // Two recordings give two pairs, so the shortcuts were resumed after the first one too,
    // although it ended in a clash.
    EXPECT_THAT(suspensions, ElementsAre(true, false, true, false));

    choose(child<ActionPicker>(row(3), "actionPicker"), "Custom\u2026");
    // A width over 100% is refused and blocks Save. The later 75% is stored as 0.75; the other
    // numbers stay as the picker set them, giving 0.25, 0.25, 0.75 and 0.5 in the expected config.
    typeInto(child<QLineEdit>(row(3), "customWidth"), "120%");
    EXPECT_THAT(problemsShown(row(3)), ElementsAre(P::badCustom));
    EXPECT_FALSE(button("save")->isEnabled());
    typeInto(child<QLineEdit>(row(3), "customWidth"), "75%");
    EXPECT_THAT(problemsShown(row(3)), IsEmpty());

    click(button("addShortcut"));
    recordOn(4, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    choose(child<ActionPicker>(row(4), "actionPicker"), "Cycle\u2026");
    // A new cycle comes with two steps. The buttons are searched again on each pass because
    // removing a step shifts the rest, so index 0 is the next one to remove.
    for (int i = 0; i < 2; ++i) click(children<QToolButton>(row(4), "stepRemove")[0]);
    EXPECT_THAT(problemsShown(row(4)), ElementsAre(P::emptyCycle));
    click(child<QToolButton>(row(4), "addStep"));
    click(child<QToolButton>(row(4), "addStep"));
    // Index 0 is the row's own picker and 1 and 2 are those of the steps, so this changes the
    // second step. The first keeps the left half that an added step starts with.
    choose(children<ActionPicker>(row(4), "actionPicker")[2], "Top Right Quarter");
    EXPECT_THAT(problemsShown(row(4)), IsEmpty());
    ASSERT_TRUE(button("save")->isEnabled());

    click(button("save"));

    // The expected config is the defaults plus the two rows in the order they were added, and the
    // file must match its serialized text byte for byte.
    QorlConfig expected = ConfigParser::parse(ConfigLoader::defaultConfigJSON).value();
    expected.shortcuts.push_back({"ctrl+cmd+left", A::custom(0.25, 0.25, 0.75, 0.5)});
    expected.shortcuts.push_back(
        {"ctrl+alt+c", A::cycle({A::half(A::Side::left), A::quarter(A::Corner::topRight)})});
    EXPECT_EQ(fileText(), ConfigSerializer::serialize(expected));
    EXPECT_EQ(store->currentConfig(), expected);
    EXPECT_EQ(store->loadError(), std::nullopt);
    ASSERT_FALSE(reloads.empty());
    EXPECT_EQ(reloads.back(), expected);  // what registers and lists the new shortcuts
    // After a save the draft equals what is stored, so there is nothing left to save or to revert.
    EXPECT_FALSE(button("save")->isEnabled());
    EXPECT_FALSE(button("revert")->isEnabled());
    EXPECT_EQ(child<QLabel>(window, "saveError"), nullptr);
}

TEST_F(EditorOnTheConfigFile, GapsTypedInTheEditorAreWrittenToTheFileAndReloaded) {
    openStoreAndEditor();
    typeInto(child<QLineEdit>(window, "gaps"), "16");
    click(button("save"));

    QorlConfig expected = ConfigParser::parse(ConfigLoader::defaultConfigJSON).value();
    expected.gaps = 16;
    // The newline and the two spaces of indent pin the key to the top level of the file and to a
    // line of its own.
    EXPECT_NE(fileText().find("\n  \"gaps\": 16,\n"), std::string::npos) << fileText();
    EXPECT_EQ(fileText(), ConfigSerializer::serialize(expected));
    EXPECT_EQ(store->currentConfig(), expected);
    ASSERT_FALSE(reloads.empty());
    EXPECT_EQ(reloads.back().gaps, 16);  // what the next shortcut is placed with
}

TEST_F(EditorOnTheConfigFile, AcrossDisplaysTickedInTheEditorIsWrittenToTheFileAndReloaded) {
    openStoreAndEditor();
    click(child<QCheckBox>(window, "acrossDisplays"));
    click(button("save"));

    QorlConfig expected = ConfigParser::parse(ConfigLoader::defaultConfigJSON).value();
    expected.acrossDisplays = true;
    EXPECT_NE(fileText().find("\n  \"acrossDisplays\": true,\n"), std::string::npos) << fileText();
    EXPECT_EQ(fileText(), ConfigSerializer::serialize(expected));
    EXPECT_EQ(store->currentConfig(), expected);
    ASSERT_FALSE(reloads.empty());
    // The value is checked in the callback's config as well as in the file, since a correct file
    // alone would not change the running program.
    EXPECT_TRUE(reloads.back().acrossDisplays);  // what the next shortcut is placed with
}

// A failing write shows its error and loses nothing: not the rows, not the file.
TEST_F(EditorOnTheConfigFile, AReadOnlyFolderFailsTheSaveAndLosesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root; app_editor_tests.unprivileged runs it as nobody";
    openStoreAndEditor();
    const std::string before = fileText();
    model().setAction(model().shortcuts()[0].id, A::restore());
    // Creating or renaming a file needs write permission on its folder, so this stops the save
    // even though the config file keeps its own permissions.
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);

    click(button("save"));
    QLabel* error = child<QLabel>(window, "saveError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text().startsWith("Could not save: ")) << error->text().toStdString();
    EXPECT_EQ(model().shortcuts()[0].action, A::restore());
    EXPECT_EQ(rowsShown(window).size(), 3u);
    // The edit is still unsaved, so Save stays enabled and the same click can be tried again.
    EXPECT_TRUE(button("save")->isEnabled());
    EXPECT_EQ(fileText(), before);
    EXPECT_THAT(reloads, IsEmpty());

    // With the permission back, the second click saves the edit kept from the first attempt, and
    // the old error disappears.
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    click(button("save"));
    EXPECT_EQ(child<QLabel>(window, "saveError"), nullptr);
    EXPECT_EQ(store->currentConfig().shortcuts[0].action, A::restore());
}

TEST_F(EditorOnTheConfigFile, AFolderReplacedByAFileFailsTheSaveAndLosesNothing) {
    openStoreAndEditor();
    click(button("addShortcut"));
    recordOn(3, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    // Copied before the save, so that the comparison afterwards shows whether the failure touched
    // the draft.
    const QorlConfig draft = model().draftConfig();
    std::filesystem::remove_all(path.parent_path());
    {
        // The inner block closes the stream, so the plain file stands in the folder's place before
        // Save is clicked.
        std::ofstream file(path.parent_path());  // even root cannot make a file inside a file
    }

    click(button("save"));
    QLabel* error = child<QLabel>(window, "saveError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text().startsWith("Could not save: ")) << error->text().toStdString();
    EXPECT_EQ(model().draftConfig(), draft);
    EXPECT_TRUE(model().hasUnsavedChanges());
    EXPECT_THAT(reloads, IsEmpty());
}

TEST_F(EditorOnTheConfigFile, AFileThatDoesNotReadOpensAnEmptyEditorUnderTheWarning) {
    // The broken file has to exist before the store is made, and its folder before the file. The
    // text opens a list with [ and closes it with }, so it does not parse.
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(writeFileAtomically(path, "{ \"shortcuts\": [ }", LinkAtPath::follow));
    openStoreAndEditor();
    ASSERT_TRUE(store->loadError().has_value());
    QLabel* warning = child<QLabel>(window, "loadWarningText");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text().toStdString(),
              "The config file has an error, so the editor started empty. Saving replaces the file. (" +
                  *store->loadError() + ")");
    EXPECT_NE(child<QLabel>(window, "emptyText"), nullptr);
    // The empty list is what the editor started from, so it does not count as a change that could
    // be reverted.
    EXPECT_FALSE(button("revert")->isEnabled());

    click(button("addShortcut"));
    // Index 0, because the unreadable file gave no rows and the default shortcuts are not put in
    // their place.
    recordOn(0, Qt::Key_Up, Qt::ControlModifier | Qt::MetaModifier);
    click(button("save"));
    EXPECT_EQ(store->loadError(), std::nullopt);
    // The file now holds just the new shortcut, with the left half that an added row starts with;
    // nothing of the broken text is kept.
    EXPECT_EQ(store->currentConfig(), (QorlConfig{{{"ctrl+cmd+up", A::half(A::Side::left)}}}));
    EXPECT_NE(child<QLabel>(window, "loadWarningText"), nullptr);  // stays until the editor opens again
}

}  // namespace
}  // namespace qorl
