// Qt key events in the program's vocabulary, and percentages typed and shown in the user's locale.
#include "editor/PercentText.hpp"
#include "editor/QtKeyInterceptor.hpp"
#include "keys/HotKey.hpp"
#include "keys/HotKeyFormatter.hpp"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorl {
namespace {

namespace F = EventModifierFlags;

struct QtKeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool ignored;  // a modifier key alone
    std::uint64_t flags;
    std::uint16_t keyCode;
    const char* characters;  // null: none
};

class QtKeyTranslation : public testing::TestWithParam<QtKeyCase> {};

TEST_P(QtKeyTranslation, GivesTheProgramsKeyPress) {
    const auto& c = GetParam();
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
    const auto press = keyPressFromQt(event);
    if (c.ignored) {
        EXPECT_FALSE(press.has_value());
        return;
    }
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(press->modifiers, c.flags);
    EXPECT_EQ(press->keyCode, c.keyCode);
    if (c.characters) {
        EXPECT_EQ(press->characters, std::optional<std::string>(c.characters));
    } else {
        EXPECT_EQ(press->characters, std::nullopt);
    }
}

constexpr auto none = Qt::NoModifier;

INSTANTIATE_TEST_SUITE_P(
    Editor, QtKeyTranslation,
    testing::Values(
        QtKeyCase{"arrowWithCtrlAndSuper", Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier, "", false,
                  F::control | F::command, 123, nullptr},
        QtKeyCase{"upArrow", Qt::Key_Up, none, "", false, 0, 126, nullptr},
        QtKeyCase{"escape", Qt::Key_Escape, none, "\x1b", false, 0, 53, nullptr},
        QtKeyCase{"letterUnspoiledByCtrl", Qt::Key_S, Qt::ControlModifier, "\x13", false, F::control, kKeyWithoutCode,
                  "S"},
        QtKeyCase{"shiftLevelSymbol", Qt::Key_Exclam, Qt::ShiftModifier | Qt::AltModifier, "!", false,
                  F::shift | F::option, kKeyWithoutCode, "!"},
        QtKeyCase{"nonLatinLetter", 0x0416, Qt::ControlModifier, "", false, F::control, kKeyWithoutCode,
                  "\xD0\x96"},
        QtKeyCase{"functionKeyTypesNothing", Qt::Key_F1, Qt::ControlModifier, "", false, F::control, kKeyWithoutCode,
                  nullptr},
        QtKeyCase{"space", Qt::Key_Space, none, " ", false, 0, kKeyWithoutCode, " "},
        QtKeyCase{"controlAlone", Qt::Key_Control, Qt::ControlModifier, "", true, 0, 0, nullptr},
        QtKeyCase{"superAlone", Qt::Key_Meta, Qt::MetaModifier, "", true, 0, 0, nullptr},
        QtKeyCase{"shiftAlone", Qt::Key_Shift, Qt::ShiftModifier, "", true, 0, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// What the model does with them, end to end through the display layer.
TEST(QtKeyTranslation, RecordedTextOfTypicalPresses) {
    const auto keysOf = [](int key, Qt::KeyboardModifiers modifiers) {
        const auto press = keyPressFromQt(QKeyEvent(QEvent::KeyPress, key, modifiers));
        std::optional<std::string_view> characters;
        if (press->characters) characters = *press->characters;
        return HotKeyFormatter::keysString(press->modifiers, press->keyCode, characters);
    };
    EXPECT_EQ(keysOf(Qt::Key_Left, Qt::ControlModifier | Qt::MetaModifier), "ctrl+cmd+left");
    EXPECT_EQ(keysOf(Qt::Key_U, Qt::MetaModifier | Qt::ShiftModifier), "shift+cmd+u");
    EXPECT_EQ(keysOf(Qt::Key_Return, Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(keysOf(Qt::Key_Plus, Qt::ControlModifier), std::nullopt);
}

struct FormatCase {
    double fraction;
    const char* english;
    const char* german;
};

class PercentFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(PercentFormat, ShowsUpToTwoDecimalsInTheLocalesNotation) {
    const auto& c = GetParam();
    EXPECT_EQ(PercentText::format(c.fraction, QLocale(QLocale::English, QLocale::UnitedStates)), c.english);
    EXPECT_EQ(PercentText::format(c.fraction, QLocale(QLocale::German, QLocale::Germany)), c.german);
}

INSTANTIATE_TEST_SUITE_P(Editor, PercentFormat,
                         testing::Values(FormatCase{0.25, "25%", "25%"}, FormatCase{0.125, "12.5%", "12,5%"},
                                         FormatCase{1.0 / 3, "33.33%", "33,33%"}, FormatCase{-0.0, "0%", "0%"},
                                         FormatCase{1.2, "120%", "120%"}, FormatCase{-0.1, "-10%", "-10%"},
                                         FormatCase{123.456, "12345.6%", "12345,6%"}));

struct ParseCase {
    const char* text;
    const char* localeName;
    std::optional<double> fraction;
};

class PercentParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PercentParse, ReadsTypedText) {
    const auto& c = GetParam();
    const auto value = PercentText::parse(QString::fromUtf8(c.text), QLocale(QString::fromLatin1(c.localeName)));
    ASSERT_EQ(value.has_value(), c.fraction.has_value()) << c.text;
    if (value) {
        EXPECT_DOUBLE_EQ(*value, *c.fraction) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, PercentParse,
                         testing::Values(ParseCase{"120%", "en_US", 1.2}, ParseCase{"120", "en_US", 1.2},
                                         ParseCase{" 12.5 % ", "en_US", 0.125}, ParseCase{"12,5 %", "de_DE", 0.125},
                                         ParseCase{"12.5", "de_DE", 0.125}, ParseCase{"-5%", "en_US", -0.05},
                                         ParseCase{"", "en_US", std::nullopt}, ParseCase{"%", "en_US", std::nullopt},
                                         ParseCase{"abc", "en_US", std::nullopt},
                                         ParseCase{"12%5", "en_US", 1.25}));

}  // namespace
}  // namespace qorl
