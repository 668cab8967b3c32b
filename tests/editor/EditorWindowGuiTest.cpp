// Closing the editor window: the question, its buttons in order and what each does.
#include "EditorGuiHelpers.hpp"

#include <QMessageBox>

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using namespace gui_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = Action;

class EditorWindow : public testing::Test {
protected:
    void open(std::vector<ShortcutBinding> rows) {
        controller = std::make_unique<ConfigEditorWindowController>(makeModel(app, QorlConfig{std::move(rows)}),
                                                                    [this] {
                                                                        ++app->closes;
                                                                        controller.reset();
                                                                    });
        controller->showWindow();
        window = controller->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        controller.reset();
        QApplication::processEvents();
    }

    // Asks the window to close and returns the question, or null when it closed at once.
    QMessageBox* requestClose() {
        window->close();
        QApplication::processEvents();
        if (!controller || !controller->closeQuestion()) return nullptr;
        QMessageBox* question = controller->closeQuestion();
        return QTest::qWaitFor([question] { return question->isVisible(); }, 5000) ? question : nullptr;
    }
    static std::vector<QString> buttonsLeftToRight(QMessageBox* question) {
        auto buttons = question->buttons();
        std::sort(buttons.begin(), buttons.end(), [question](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(question, QPoint(0, 0)).x() < b->mapTo(question, QPoint(0, 0)).x();
        });
        std::vector<QString> titles;
        for (QAbstractButton* b : buttons) titles.push_back(b->text());
        return titles;
    }
    static void answer(QMessageBox* question, const QString& title) {
        for (QAbstractButton* b : question->buttons()) {
            if (b->text() == title) {
                QTest::mouseClick(b, Qt::LeftButton);
                QApplication::processEvents();
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }
    bool waitForClose() {
        return QTest::qWaitFor([this] { return app->closes > 0; }, 5000);
    }
    ConfigEditorModel& model() { return controller->model(); }

    std::shared_ptr<AppSide> app = std::make_shared<AppSide>();
    std::unique_ptr<ConfigEditorWindowController> controller;
    QWidget* window = nullptr;
};

const std::vector<ShortcutBinding> oneBinding = {{"ctrl+cmd+left", A::half(A::Side::left)}};

TEST_F(EditorWindow, IsTheTitledWindowOfTheGivenSize) {
    open(oneBinding);
    EXPECT_EQ(window->windowTitle(), "Quoril Shortcuts");
    EXPECT_EQ(window->size(), QSize(760, 480));
}

TEST_F(EditorWindow, WithoutChangesClosesAtOnceAndReportsOnce) {
    open(oneBinding);
    EXPECT_EQ(requestClose(), nullptr);
    ASSERT_TRUE(waitForClose());
    QApplication::processEvents();
    EXPECT_EQ(app->closes, 1);
    EXPECT_EQ(controller, nullptr);
}

TEST_F(EditorWindow, RowsWithProblemsOfferOnlyDiscardAndCancel) {
    open(oneBinding);
    model().addShortcut();
    QMessageBox* question = requestClose();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Save changes to your shortcuts?");
    EXPECT_EQ(question->informativeText(), "Some shortcuts have problems, so they can't be saved yet.");
    EXPECT_THAT(buttonsLeftToRight(question), ElementsAre("Discard Changes", "Cancel"));
    EXPECT_TRUE(window->isVisible());

    answer(question, "Discard Changes");
    ASSERT_TRUE(waitForClose());
    EXPECT_THAT(app->written, IsEmpty());
}

TEST_F(EditorWindow, SaveWritesOnceAndCloses) {
    open(oneBinding);
    model().setAction(model().shortcuts()[0].id, A::restore());
    QMessageBox* question = requestClose();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->informativeText(), "");
    EXPECT_THAT(buttonsLeftToRight(question), ElementsAre("Save", "Discard Changes", "Cancel"));

    answer(question, "Save");
    ASSERT_TRUE(waitForClose());
    ASSERT_EQ(app->written.size(), 1u);
    EXPECT_EQ(app->written[0].shortcuts.at(0).action, A::restore());
}

TEST_F(EditorWindow, CancelKeepsTheEditorAsItWas) {
    open(oneBinding);
    model().setAction(model().shortcuts()[0].id, A::restore());
    QMessageBox* question = requestClose();
    ASSERT_NE(question, nullptr);
    answer(question, "Cancel");
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model().shortcuts()[0].action, A::restore());
    EXPECT_TRUE(model().hasUnsavedChanges());
    EXPECT_EQ(app->closes, 0);
}

TEST_F(EditorWindow, FailedSaveKeepsTheWindowOpenWithTheErrorAndAsksAgain) {
    open(oneBinding);
    model().setAction(model().shortcuts()[0].id, A::restore());
    app->failWrites = "Permission denied";
    answer(requestClose(), "Save");
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    QLabel* error = child<QLabel>(window, "saveError");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Could not save: Permission denied");
    EXPECT_EQ(model().shortcuts()[0].action, A::restore());
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller->closeQuestion() == nullptr; }, 5000));

    QMessageBox* again = requestClose();
    ASSERT_NE(again, nullptr);
    app->failWrites.reset();
    answer(again, "Discard Changes");
    ASSERT_TRUE(waitForClose());
    EXPECT_THAT(app->written, IsEmpty());
}

TEST_F(EditorWindow, ClosingWhileRecordingResumesTheShortcuts) {
    open(oneBinding);
    click(child<QPushButton>(window, "recorder"));
    ASSERT_THAT(app->suspensions, ElementsAre(true));
    EXPECT_EQ(requestClose(), nullptr);
    EXPECT_THAT(app->suspensions, ElementsAre(true, false));
    ASSERT_TRUE(waitForClose());
}

TEST_F(EditorWindow, TheQuestionEndsARecordingSoItsKeysReachIt) {
    open(oneBinding);
    model().setAction(model().shortcuts()[0].id, A::restore());
    click(child<QPushButton>(window, "recorder"));
    QMessageBox* question = requestClose();
    ASSERT_NE(question, nullptr);
    EXPECT_THAT(app->suspensions, ElementsAre(true, false));
    QTest::keyClick(question, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([this] { return controller->closeQuestion() == nullptr; }, 5000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model().shortcuts()[0].keys, "ctrl+cmd+left");
    EXPECT_EQ(model().shortcuts()[0].action, A::restore());
}

}  // namespace
}  // namespace qorl
