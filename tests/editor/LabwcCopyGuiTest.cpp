// "Copy for labwc" in the editor's bottom bar: shown where the desktop is labwc, and a press puts the export of the
// rows as they are, saved or not, on the clipboard: the text `qorl export labwc` prints once they are saved.
#include "EditorGuiHelpers.hpp"

#include "config/LabwcExport.hpp"
#include "platform/XkbKeyNames.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qorl {
namespace {

using namespace gui_testing;
using ::testing::HasSubstr;
using A = Action;

// The variables by which the bar tells labwc, unset for the test and put back after it.
class LabwcCopy : public testing::Test {
protected:
    void SetUp() override {
        for (auto& [name, value] : saved) {
            if (qEnvironmentVariableIsSet(name)) value = qgetenv(name);
            qunsetenv(name);
        }
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        controller.reset();
        QApplication::processEvents();
        for (const auto& [name, value] : saved) {
            if (value) qputenv(name, *value); else qunsetenv(name);
        }
    }
    void open(QorlConfig config) {
        controller = std::make_unique<ConfigEditorWindowController>(makeModel(app, std::move(config)), [] {});
        controller->showWindow();
        window = controller->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QPushButton* copyButton() { return child<QPushButton>(window, "copyForLabwc"); }

    std::pair<const char*, std::optional<QByteArray>> saved[2] = {{"LABWC_PID", std::nullopt},
                                                                  {"XDG_CURRENT_DESKTOP", std::nullopt}};
    std::shared_ptr<AppSide> app = std::make_shared<AppSide>();
    std::unique_ptr<ConfigEditorWindowController> controller;
    QWidget* window = nullptr;
};

TEST_F(LabwcCopy, ShownOnlyWhereTheDesktopIsLabwc) {
    struct Case {
        const char* variable;
        const char* value;
        bool shown;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"LABWC_PID", "4242", true},
        {"XDG_CURRENT_DESKTOP", "labwc:wlroots", true},
        {"XDG_CURRENT_DESKTOP", "LXQt:labwc", true},
        {"XDG_CURRENT_DESKTOP", "sway", false},
        {"XDG_CURRENT_DESKTOP", "labwc-like:wlroots", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "neither variable");
        if (c.variable) qputenv(c.variable, c.value);
        open(QorlConfig{{{"ctrl+cmd+left", A::half(A::Side::left)}}});
        EXPECT_EQ(copyButton() != nullptr, c.shown);
        controller.reset();
        if (c.variable) qunsetenv(c.variable);
    }
}

TEST_F(LabwcCopy, APressCopiesTheExportOfTheRowsAsTheyAre) {
    qputenv("LABWC_PID", "4242");
    QorlConfig config{{{"ctrl+cmd+left", A::half(A::Side::left)}, {"ctrl+alt+1", A::third(A::ThirdPosition::first)}}};
    config.gaps = 6;
    config.apps = {{"firefox", A::quarter(A::Corner::topLeft)}};
    open(config);
    ASSERT_NE(copyButton(), nullptr);
    EXPECT_EQ(copyButton()->text(), "Copy for labwc");
    click(copyButton());
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied, LabwcExport::rcXml(config, xkbKeyName));
    EXPECT_THAT(copied, HasSubstr("<keybind key=\"W-C-Left\">"));
    EXPECT_THAT(copied, HasSubstr("<windowRule identifier=\"firefox\" type=\"normal\">"));

    // An edit not yet saved is in the next copy; nothing is written.
    choose(child<ActionPicker>(rowsShown(window).at(0), "actionPicker"), "Next Display");
    click(copyButton());
    config.shortcuts[0].action = A::nextScreen();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), LabwcExport::rcXml(config, xkbKeyName));
    EXPECT_TRUE(app->written.empty());
}

}  // namespace
}  // namespace qorl
