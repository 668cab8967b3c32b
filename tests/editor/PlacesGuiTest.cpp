// The editor's "App Places" and "Layouts" driven as a user would: add, type, choose, record, reorder, save.
#include "EditorGuiHelpers.hpp"

#include "editor/AppPlaceRow.hpp"
#include "editor/LayoutRow.hpp"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>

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

class EditorPlaces : public testing::Test {
protected:
    void open(QorlConfig config) {
        controller = std::make_unique<ConfigEditorWindowController>(makeModel(app, std::move(config)),
                                                                    [this] { ++app->closes; });
        controller->showWindow();
        window = controller->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        controller.reset();
        QApplication::processEvents();
    }
    ConfigEditorModel& model() { return controller->model(); }
    QPushButton* button(const char* name) { return child<QPushButton>(window, name); }
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window,
                        static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }

    std::shared_ptr<AppSide> app = std::make_shared<AppSide>();
    std::unique_ptr<ConfigEditorWindowController> controller;
    QWidget* window = nullptr;
};

// Where the windows can be read, the button under the layouts makes a layout of them, to be named; keys may wait.
TEST_F(EditorPlaces, ALayoutIsAddedFromTheOpenWindowsNamedAndSavedWithoutKeys) {
    QorlConfig config{{{"ctrl+cmd+u", A::fullscreen()}}};
    config.gaps = 6;
    open(config);
    EXPECT_EQ(button("addFromOpenWindows"), nullptr) << "no windows to read, no button";
    controller.reset();

    std::vector<double> gapsAsked;
    const std::vector<AppPlace> windows{{"code", A::half(A::Side::left)}, {"foot", A::custom(0.5, 0, 0.25, 0.5), 2}};
    auto withWindows = makeModel(app, config);
    withWindows->setOpenWindowPlaces([&](double gaps) {
        gapsAsked.push_back(gaps);
        return windows;
    });
    controller = std::make_unique<ConfigEditorWindowController>(std::move(withWindows), [this] { ++app->closes; });
    controller->showWindow();
    window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_NE(button("addFromOpenWindows"), nullptr);
    click(button("addFromOpenWindows"));
    EXPECT_THAT(gapsAsked, ElementsAre(6.0));
    auto* row = child<LayoutRow>(window, "layoutRow");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(row, "layoutName"));
    EXPECT_THAT(problemsShown(row), ElementsAre(P::nameLayout));
    EXPECT_EQ(children<QWidget>(row, "layoutPlace").size(), 2u);

    QTest::keyClicks(child<QLineEdit>(row, "layoutName"), "desk");
    click(button("save"));
    ASSERT_EQ(app->written.size(), 1u);
    EXPECT_THAT(app->written[0].layouts, ElementsAre(Layout{"desk", "", windows}));
}

TEST_F(EditorPlaces, AnAppPlaceIsAddedTypedChosenAndSaved) {
    open(QorlConfig{{{"ctrl+cmd+u", A::fullscreen()}}});
    EXPECT_NE(child<QLabel>(window, "appPlacesEmpty"), nullptr);
    click(button("addAppPlace"));
    EXPECT_EQ(child<QLabel>(window, "appPlacesEmpty"), nullptr);
    auto* row = child<AppPlaceRow>(window, "appPlaceRow");
    ASSERT_NE(row, nullptr);
    auto* appId = child<QLineEdit>(row, "appId");
    EXPECT_EQ(QApplication::focusWidget(), appId);
    EXPECT_THAT(problemsShown(row), ElementsAre(P::typeAppId));
    EXPECT_FALSE(button("save")->isEnabled());

    QTest::keyClicks(appId, "firefox ");
    EXPECT_THAT(problemsShown(row), ElementsAre(P::appIdSpaces));
    press(Qt::Key_Backspace);
    EXPECT_THAT(problemsShown(row), IsEmpty());
    choose(child<ActionPicker>(row, "actionPicker"), QStringLiteral("Right Half"));
    auto* display = child<QSpinBox>(row, "display");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->text(), "Its own");
    display->stepUp();
    display->stepUp();
    EXPECT_EQ(child<QCheckBox>(row, "launch"), nullptr);  // only a layout starts apps

    click(button("save"));
    ASSERT_EQ(app->written.size(), 1u);
    EXPECT_EQ(app->written[0].apps, (std::vector<AppPlace>{{"firefox", A::half(A::Side::right), 2}}));
    EXPECT_EQ(app->written[0].shortcuts.size(), 1u);

    click(child<QToolButton>(row, "removeAppPlace"));
    EXPECT_EQ(child<AppPlaceRow>(window, "appPlaceRow"), nullptr);
    EXPECT_TRUE(model().appPlaces().empty());
}

TEST_F(EditorPlaces, ALayoutIsNamedRecordedFilledReorderedAndSaved) {
    QorlConfig config{{{"ctrl+alt+1", A::fullscreen()}}};
    config.layouts = {{"Mail", "ctrl+alt+9", {{"mail", A::fullscreen()}}}};
    open(config);
    click(button("addLayout"));
    const auto rows = children<LayoutRow>(window, "layoutRow");
    ASSERT_EQ(rows.size(), 2u);
    LayoutRow* row = rows[1];
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(row, "layoutName"));
    // Keys are not asked for: a layout without them runs from the menu and the command line.
    EXPECT_THAT(problemsShown(row), ElementsAre(P::nameLayout, P::ofPlace(0, P::typeAppId)));

    QTest::keyClicks(child<QLineEdit>(row, "layoutName"), "mail");
    click(child<QPushButton>(row, "recorder"));
    EXPECT_THAT(app->suspensions, ElementsAre(true));
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model().layouts()[1].keys, "ctrl+alt+1");
    EXPECT_THAT(problemsShown(row), ElementsAre(P::duplicateName, P::keysOfAShortcut, P::ofPlace(0, P::typeAppId)));

    typeInto(child<QLineEdit>(row, "layoutName"), "coding");
    click(child<QPushButton>(row, "recorder"));
    press(Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    typeInto(child<QLineEdit>(row, "appId"), "code");
    choose(child<ActionPicker>(row, "actionPicker"), QStringLiteral("First Two Thirds"));
    click(child<QToolButton>(row, "addPlace"));
    auto places = children<QWidget>(row, "layoutPlace");
    ASSERT_EQ(places.size(), 2u);
    typeInto(child<QLineEdit>(places[1], "appId"), "foot");
    click(child<QCheckBox>(places[1], "launch"));
    click(child<QToolButton>(places[1], "placeUp"));
    EXPECT_THAT(problemsShown(row), IsEmpty());
    places = children<QWidget>(row, "layoutPlace");
    EXPECT_EQ(child<QLineEdit>(places[0], "appId")->text(), "foot");
    EXPECT_TRUE(child<QCheckBox>(places[0], "launch")->isChecked());
    EXPECT_FALSE(child<QToolButton>(places[0], "placeUp")->isEnabled());

    click(button("save"));
    ASSERT_EQ(app->written.size(), 1u);
    const Layout expected{"coding", "ctrl+alt+2",
                          {{"foot", A::half(A::Side::left), std::nullopt, true},
                           {"code", A::twoThirds(A::ThirdPosition::first)}}};
    EXPECT_THAT(app->written[0].layouts, ElementsAre(config.layouts[0], expected));

    click(child<QToolButton>(places[0], "placeRemove"));
    click(child<QToolButton>(row, "placeRemove"));
    EXPECT_THAT(problemsShown(row), ElementsAre(P::noPlaces));
    click(button("revert"));
    EXPECT_EQ(model().draftConfig(), app->written[0]);
}

// A row wider than the list would hide its remove button behind a sideways scroll.
TEST_F(EditorPlaces, EveryKindOfRowFitsTheWindowsWidth) {
    QorlConfig config{{{"ctrl+cmd+u", A::fullscreen()}, {"ctrl+cmd+left", A::half(A::Side::left)}}};
    config.apps = {{"org.gnome.Terminal", A::half(A::Side::left)}, {"firefox", A::fullscreen(), 2}};
    config.layouts = {{"coding", "ctrl+alt+1",
                       {{"code", A::twoThirds(A::ThirdPosition::first)},
                        {"foot", A::third(A::ThirdPosition::last), std::nullopt, true}}}};
    open(config);
    model().addLayout();
    QApplication::processEvents();
    auto* list = child<QScrollArea>(window, "shortcutList");
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->widget()->minimumSizeHint().width(), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

}  // namespace
}  // namespace qorl
