// The dialog of "Save Windows as Layout…", offscreen: what it asks the saver, a taken name asked about in the
// window, refusals shown, a save closing it.
#include "app/SaveLayoutDialog.hpp"
#include "QtTestApplication.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qorl {
namespace {

using Kind = LayoutSaveRefusal::Kind;
using Outcome = Expected<SavedLayout, LayoutSaveRefusal>;

class SaveLayoutDialogTest : public ::testing::Test {
protected:
    SaveLayoutDialogTest() {
        testing::qtApplication();
        dialog = std::make_unique<SaveLayoutDialog>([this](const LayoutSaveRequest& request) -> Outcome {
            requests.push_back(request);
            if (outcomes.empty()) return SavedLayout{Layout{request.name, request.keys}};
            Outcome next = outcomes.front();
            outcomes.pop_front();
            return next;
        });
        dialog->show();
    }

    template <typename T>
    T* child(const char* name) const {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(const char* field, const char* text) {
        child<QLineEdit>(field)->clear();
        QTest::keyClicks(child<QLineEdit>(field), QString::fromUtf8(text));
    }
    void clickSave() { QTest::mouseClick(child<QPushButton>("save"), Qt::LeftButton); }
    std::string problem() const {
        const QLabel* label = child<QLabel>("problem");
        return label->isVisible() ? label->text().toStdString() : std::string();
    }

    std::deque<Outcome> outcomes;
    std::vector<LayoutSaveRequest> requests;
    std::unique_ptr<SaveLayoutDialog> dialog;
};

TEST_F(SaveLayoutDialogTest, ANameAndKeysAreSavedAndTheWindowCloses) {
    type("layoutName", "work");
    type("layoutKeys", " ctrl+alt+1 ");
    clickSave();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].name, "work");
    EXPECT_EQ(requests[0].keys, "ctrl+alt+1");
    EXPECT_FALSE(requests[0].replace);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SaveLayoutDialogTest, ATakenNameIsAskedAboutAndReplacedOnlyForThatName) {
    outcomes = {unexpected(LayoutSaveRefusal{Kind::nameTaken, "There is a layout called 'work' already."}),
                unexpected(LayoutSaveRefusal{Kind::nameTaken, "There is a layout called 'mail' already."})};
    type("layoutName", "work");
    clickSave();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(problem(), "There is a layout called 'work' already. Replace it with these windows, or choose another name.");
    EXPECT_EQ(child<QPushButton>("save")->text(), "Replace");

    // Another name is asked about afresh.
    type("layoutName", "mail");
    EXPECT_EQ(child<QPushButton>("save")->text(), "Save");
    EXPECT_EQ(problem(), "");
    clickSave();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].replace);

    clickSave();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].name, "mail");
    EXPECT_TRUE(requests[2].replace);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SaveLayoutDialogTest, AnyOtherRefusalIsShownAndTheWindowStaysOpen) {
    outcomes = {unexpected(LayoutSaveRefusal{Kind::invalid, "'ctrl+alt' names no key, only modifiers."})};
    type("layoutName", "work");
    type("layoutKeys", "ctrl+alt");
    clickSave();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(problem(), "'ctrl+alt' names no key, only modifiers.");
    EXPECT_EQ(child<QPushButton>("save")->text(), "Save");
    clickSave();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].replace);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace qorl
