// The tray menu as Qt shows it: key sequences, the rebuilt items, and what choosing them does.
#include "app/EditMenu.hpp"
#include "app/MenuBarController.hpp"
#include "app/MenuKeySequence.hpp"
#include "QtTestApplication.hpp"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

constexpr std::uint64_t control = EventModifierFlags::control;
constexpr std::uint64_t option = EventModifierFlags::option;
constexpr std::uint64_t shift = EventModifierFlags::shift;
constexpr std::uint64_t command = EventModifierFlags::command;

struct KeySequenceCase {
    const char* name;
    MenuKeyEquivalent keys;
    MenuKeyRole role;
    QKeySequence expected;
};

class MenuKeySequenceTest : public ::testing::TestWithParam<KeySequenceCase> {};

TEST_P(MenuKeySequenceTest, MapsToQtKeys) {
    const KeySequenceCase& c = GetParam();
    EXPECT_EQ(menuKeySequence(c.keys, c.role), c.expected)
        << menuKeySequence(c.keys, c.role).toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeySequenceTest,
    ::testing::Values(
        KeySequenceCase{"upArrowGlobal", {"\xEF\x9C\x80", control | command}, MenuKeyRole::globalShortcut,
                        QKeySequence(Qt::CTRL | Qt::META | Qt::Key_Up)},
        KeySequenceCase{"downArrow", {"\xEF\x9C\x81", option}, MenuKeyRole::globalShortcut, QKeySequence(Qt::ALT | Qt::Key_Down)},
        KeySequenceCase{"leftArrow", {"\xEF\x9C\x82", shift}, MenuKeyRole::globalShortcut, QKeySequence(Qt::SHIFT | Qt::Key_Left)},
        KeySequenceCase{"rightArrow", {"\xEF\x9C\x83", control | command}, MenuKeyRole::globalShortcut,
                        QKeySequence(Qt::CTRL | Qt::META | Qt::Key_Right)},
        KeySequenceCase{"letterIsUpperCaseQtKey", {"u", control | command}, MenuKeyRole::globalShortcut,
                        QKeySequence(Qt::CTRL | Qt::META | Qt::Key_U)},
        KeySequenceCase{"nonAsciiLetter", {"\xC3\xA9", command}, MenuKeyRole::globalShortcut,
                        QKeySequence(Qt::META | Qt::Key_Eacute)},
        KeySequenceCase{"applicationCommandIsCtrl", {",", command}, MenuKeyRole::application,
                        QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        KeySequenceCase{"allFourModifiers", {"a", control | option | shift | command}, MenuKeyRole::globalShortcut,
                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::META | Qt::Key_A)},
        KeySequenceCase{"unknownKeyCodeHasNoKeys", {"", control | command}, MenuKeyRole::globalShortcut, QKeySequence()},
        KeySequenceCase{"clusterOfTwoCodePointsHasNoKeys", {"e\xCC\x81", command}, MenuKeyRole::globalShortcut,
                        QKeySequence()}),
    [](const auto& info) { return std::string(info.param.name); });

class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<std::string> enable() override {
        ++enableCalls;
        if (failure) return failure;
        enabled = true;
        return std::nullopt;
    }
    std::optional<std::string> disable() override {
        ++disableCalls;
        if (failure) return failure;
        enabled = false;
        return std::nullopt;
    }

    bool enabled = false;
    int enableCalls = 0;
    int disableCalls = 0;
    std::optional<std::string> failure;
};

class MenuBarControllerTest : public ::testing::Test {
protected:
    MenuBarControllerTest() {
        testing::qtApplication();
        controller_ = std::make_unique<MenuBarController>(
            "/home/u/.config/qorl/config.json", [this](const ShortcutBinding& b) { ran_.push_back(b); },
            [this] { ++editRequests_; }, [this] { ++reloadRequests_; },
            MenuBarServices{loginItem_, [this] { return trusted_; }, [this] { ++prompts_; }, [this] { return notice_; }});
    }

    // What opening the menu does.
    QList<QAction*> open() {
        Q_EMIT controller_->menu().aboutToShow();
        return controller_->menu().actions();
    }

    // An item's title is its text before the tab that sets off its keys.
    QAction* actionTitled(const QString& title) {
        for (QAction* action : controller_->menu().actions()) {
            if (action->text().section(QLatin1Char('\t'), 0, 0) == title) return action;
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }

    FakeLoginItem loginItem_;
    bool trusted_ = true;
    std::optional<std::string> notice_;
    int prompts_ = 0;
    int editRequests_ = 0;
    int reloadRequests_ = 0;
    std::vector<ShortcutBinding> ran_;
    std::unique_ptr<MenuBarController> controller_;
};

TEST_F(MenuBarControllerTest, RendersItemsWithQtKeysAndStates) {
    controller_->setShortcuts({{"ctrl+cmd+u", Action::fullscreen()}, {"ctrl+cmd+nope", Action::restore()}});
    loginItem_.enabled = true;
    const QList<QAction*> actions = open();

    QStringList texts;
    for (QAction* action : actions) texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(texts, (QStringList{"Quoril 0.1.0", "---", "Maximize\tCtrl+Super+U", "Restore", "---",
                                  "Accessibility: Granted", "---", "Edit Shortcuts…\tCtrl+,", "Open Config File",
                                  "Reload Config\tCtrl+R", "Launch at Login", "---", "Quit Quoril\tCtrl+Q"}))
        << texts.join(" | ").toStdString();

    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_U));
    EXPECT_TRUE(actions[3]->shortcut().isEmpty());
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_FALSE(actions[5]->isEnabled());
    EXPECT_EQ(actionTitled("Edit Shortcuts…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(actionTitled("Reload Config")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(actionTitled("Quit Quoril")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(actionTitled("Launch at Login")->isChecked());
}

TEST_F(MenuBarControllerTest, EveryOpeningReflectsTheStateOfThatMoment) {
    trusted_ = false;
    open();
    actionTitled("Grant Accessibility Access…")->trigger();
    EXPECT_EQ(prompts_, 1);

    trusted_ = true;
    notice_ = "Turn on the GNOME Shell extension: gnome-extensions enable qorl@quoril.org";
    controller_->setShortcuts({{"ctrl+cmd+u", Action::fullscreen()}});
    open();
    EXPECT_FALSE(actionTitled("Accessibility: Granted")->isEnabled());
    EXPECT_NE(actionTitled("Maximize"), nullptr);
    EXPECT_EQ(controller_->menu().actions()[1]->text().toStdString(), *notice_);
    EXPECT_FALSE(controller_->menu().actions()[1]->isEnabled());

    notice_.reset();
    EXPECT_TRUE(open()[1]->isSeparator());
}

TEST_F(MenuBarControllerTest, ChoosingAShortcutRunsItsBindingAndAStaleItemDoesNothing) {
    const ShortcutBinding second{"ctrl+cmd+left", Action::half(Action::Side::left)};
    controller_->setShortcuts({{"ctrl+cmd+u", Action::fullscreen()}, second});
    open();
    QAction* leftHalf = actionTitled("Left Half");
    leftHalf->trigger();
    ASSERT_EQ(ran_.size(), 1u);
    EXPECT_EQ(ran_[0], second);

    // The list shrinks while the menu is open: the item's position is now past its end.
    controller_->setShortcuts({{"ctrl+cmd+u", Action::fullscreen()}});
    leftHalf->trigger();
    EXPECT_EQ(ran_.size(), 1u);
}

TEST_F(MenuBarControllerTest, EditAndReloadCallTheirCallbacks) {
    open();
    actionTitled("Edit Shortcuts…")->trigger();
    actionTitled("Reload Config")->trigger();
    EXPECT_EQ(editRequests_, 1);
    EXPECT_EQ(reloadRequests_, 1);
}

// The windows are read when the item is chosen, before the dialog opens among them; the dialog saves them.
TEST(MenuBarSaveWindows, TheItemReadsTheWindowsThenItsDialogSavesThemUnderTheNameTyped) {
    testing::qtApplication();
    FakeLoginItem loginItem;
    bool trusted = false;
    int reads = 0;
    std::vector<LayoutSaveRequest> saved;
    MenuBarController controller(
        "/home/u/.config/qorl/config.json", [](const ShortcutBinding&) {}, [] {}, [] {},
        MenuBarServices{loginItem, [&] { return trusted; }, [] {}}, {}, [&](std::function<void(LayoutSaver)> read) {
            ++reads;
            read([&](const LayoutSaveRequest& request) -> Expected<SavedLayout, LayoutSaveRefusal> {
                saved.push_back(request);
                return SavedLayout{Layout{request.name, request.keys}};
            });
        });
    const auto item = [&]() -> QAction* {
        Q_EMIT controller.menu().aboutToShow();
        for (QAction* action : controller.menu().actions()) {
            if (action->text() == QStringLiteral("Save Windows as Layout…")) return action;
        }
        return nullptr;
    };
    EXPECT_EQ(item(), nullptr) << "no windows to read, no item";
    trusted = true;
    QAction* save = item();
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(reads, 1);
    QLineEdit* name = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !name) name = window->findChild<QLineEdit*>(QStringLiteral("layoutName"));
    }
    ASSERT_NE(name, nullptr) << "the dialog did not open";
    QTest::keyClicks(name, QStringLiteral("work"));
    QTest::mouseClick(name->window()->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "work");
    EXPECT_FALSE(name->window()->isVisible());
}

// Keys pressed while the menu is open go to the menu's own window, as a user's would.
class MenuOpenKeysTest : public MenuBarControllerTest {
protected:
    QMenu& openOnScreen() {
        QMenu& menu = controller_->menu();
        menu.popup(QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
        return menu;
    }
    void press(QMenu& menu, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(menu.windowHandle(), key, modifiers);
    }
};

TEST_F(MenuOpenKeysTest, TheMenusOwnKeysRunTheirItemOnceAndCloseIt) {
    QMenu& menu = openOnScreen();
    press(menu, Qt::Key_R);
    EXPECT_EQ(reloadRequests_, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 2000));

    openOnScreen();
    press(menu, Qt::Key_Comma);
    EXPECT_EQ(editRequests_, 1);
    EXPECT_EQ(reloadRequests_, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 2000));
}

TEST_F(MenuOpenKeysTest, CtrlQQuits) {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        press(openOnScreen(), Qt::Key_Q);
    });
    // Ctrl+Q ends every running event loop with 0; without it the timeout ends this one with 1.
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
}

TEST_F(MenuOpenKeysTest, OtherKeysLeaveTheMenuOpenAndRunNothing) {
    QMenu& menu = openOnScreen();
    press(menu, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    press(menu, Qt::Key_X);
    press(menu, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(reloadRequests_, 0);
    EXPECT_EQ(editRequests_, 0);
    menu.hide();
}

std::vector<ShortcutBinding> manyShortcuts(std::size_t count) {
    std::vector<ShortcutBinding> shortcuts;
    for (std::size_t i = 0; i < count; ++i) {
        shortcuts.push_back({"ctrl+cmd+" + std::to_string(i % 10), Action::custom(0, 0, 0.5, (i + 1) / 1e4)});
    }
    return shortcuts;
}

// Whether the menu shows every item whole on its screen, in one column.
void expectWholeOnScreenInOneColumn(QMenu& menu) {
    const QRect screen = menu.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(menu.geometry())) << menu.title().toStdString();
    std::optional<int> column;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        const QRect shown(menu.mapToGlobal(menu.actionGeometry(action).topLeft()), menu.actionGeometry(action).size());
        EXPECT_TRUE(screen.contains(shown)) << action->text().toStdString();
        if (!column) column = shown.left();
        EXPECT_EQ(shown.left(), *column) << action->text().toStdString();
    }
}

TEST_F(MenuOpenKeysTest, ShortcutsPastTheScreenGoIntoSubmenusAndTheFixedItemsStayInSight) {
    controller_->setShortcuts(manyShortcuts(150));
    QMenu& menu = openOnScreen();
    expectWholeOnScreenInOneColumn(menu);
    EXPECT_EQ(menu.actions().back()->text(), "Quit Quoril\tCtrl+Q");

    // Each "More Shortcuts" opens where it fits, down to the last shortcut.
    QMenu* level = &menu;
    std::size_t shortcutsSeen = 0;
    for (int depth = 0; level && depth < 20; ++depth) {
        QMenu* next = nullptr;
        for (QAction* action : level->actions()) {
            if (action->menu()) next = action->menu();
            else if (action->text().startsWith("Custom")) ++shortcutsSeen;
        }
        if (level != &menu) {
            level->popup(QPoint(10, 10));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(level));
            expectWholeOnScreenInOneColumn(*level);
            level->hide();
        }
        level = next;
    }
    EXPECT_EQ(shortcutsSeen, 150u);

    // The program's keys work from a submenu too.
    QMenu* more = actionTitled("More Shortcuts")->menu();
    ASSERT_NE(more, nullptr);
    more->popup(QPoint(200, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(more));
    press(*more, Qt::Key_R);
    EXPECT_EQ(reloadRequests_, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible() && !more->isVisible(); }, 2000));
}

TEST_F(MenuBarControllerTest, LaunchAtLoginTogglesAndLogsAFailure) {
    open();
    actionTitled("Launch at Login")->trigger();
    EXPECT_EQ(loginItem_.enableCalls, 1);
    open();
    EXPECT_TRUE(actionTitled("Launch at Login")->isChecked());
    actionTitled("Launch at Login")->trigger();
    EXPECT_EQ(loginItem_.disableCalls, 1);

    loginItem_.failure = "could not write /x: Permission denied";
    open();
    ::testing::internal::CaptureStderr();
    actionTitled("Launch at Login")->trigger();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "qorl: failed to toggle launch at login: could not write /x: Permission denied\n");
}

TEST(EditMenu, ItemsReachTheFocusedFieldAndCloseTheWindow) {
    testing::qtApplication();
    const std::unique_ptr<QMenu> menu = makeEditMenu();
    QStringList titles;
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(titles, (QStringList{"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Select All", "---", "Close Window"}));

    const auto item = [&](const QString& title) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_EQ(item("Redo")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("hello"), &window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.addActions(menu->actions());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000));

    item("Select All")->trigger();
    item("Cut")->trigger();
    EXPECT_EQ(field->text(), "");
    item("Undo")->trigger();
    EXPECT_EQ(field->text(), "hello");
    item("Close Window")->trigger();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace qorl
