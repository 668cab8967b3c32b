// Recording a row's keys: interception of key presses, suspension of the global shortcuts, the beep.
#include "editor/ConfigEditorModel.hpp"

#include "EditorModelFakes.hpp"
#include "keys/HotKey.hpp"
#include "keys/HotKeyFormatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

using testing_support::configOf;
using testing_support::FakePlatform;
using testing_support::makeModel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = Action;
namespace F = EventModifierFlags;

constexpr std::uint16_t kOtherKey = 0xFFFF;  // a key without a code of its own
// Flag bits outside the four modifiers. The otherFlagsIgnored case adds them to command and
// expects plain cmd+u, so they must not reach the recorded text.
constexpr std::uint64_t kCapsLock = 0x10000;
constexpr std::uint64_t kDeviceDependentBits = 0x0123;

// Tests start a recording through the model, feed presses through the fake platform and then read
// what the platform logged. Its suspensions list gains true when the global shortcuts are
// suspended and false when they resume, so the list shows order as well as state.
class Recording : public testing::Test {
protected:
    void SetUp() override {
        // Two rows with different keys, so that a press written to the wrong row, or a row changed
        // by mistake, shows up in keysOf.
        model = makeModel(platform, configOf({{"ctrl+cmd+left", A::half(A::Side::left)},
                                               {"ctrl+cmd+right", A::half(A::Side::right)}}));
    }
    RowId idOf(std::size_t index) const { return model->shortcuts().at(index).id; }
    const std::string& keysOf(std::size_t index) const { return model->shortcuts().at(index).keys; }

    // The test keeps its own pointer, so the platform's log can still be read after model.reset().
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    std::unique_ptr<ConfigEditorModel> model;
};

TEST_F(Recording, SuspendsTheGlobalShortcutsAndTakesTheKeys) {
    model->startRecording(idOf(0));
    EXPECT_EQ(model->recordingId(), idOf(0));
    EXPECT_THAT(platform->suspensions, ElementsAre(true));
    EXPECT_TRUE(platform->intercepting());
}

TEST_F(Recording, AnotherRowTakesOverWithTheSuspensionLiftedThenSetAgain) {
    model->startRecording(idOf(0));
    model->startRecording(idOf(1));
    EXPECT_EQ(model->recordingId(), idOf(1));
    EXPECT_EQ(keysOf(0), "ctrl+cmd+left");
    // The first recording is ended in full before the second begins: true for row 0, false when it
    // is dropped, true for row 1. Each start also takes a fresh interception, hence the count of 2
    // below.
    EXPECT_THAT(platform->suspensions, ElementsAre(true, false, true));
    EXPECT_EQ(platform->interceptionsStarted, 2);
    EXPECT_TRUE(platform->intercepting());
}

TEST_F(Recording, EscapeStopsAndKeepsTheKeys) {
    model->startRecording(idOf(0));
    // Control is held and the press carries a character, yet Escape still cancels: it is neither
    // recorded as a shortcut nor answered with a beep.
    platform->press({F::control, KeyCode::escape, std::string("\x1b")});
    EXPECT_EQ(model->recordingId(), std::nullopt);
    EXPECT_EQ(keysOf(0), "ctrl+cmd+left");
    EXPECT_FALSE(platform->intercepting());
    EXPECT_THAT(platform->suspensions, ElementsAre(true, false));
    EXPECT_EQ(platform->beeps, 0);
}

struct PressCase {
    const char* name;
    std::uint64_t modifiers;
    std::uint16_t keyCode;
    const char* characters;  // null: the key types nothing
    const char* recorded;    // null: the press beeps and recording goes on
};

class KeyPressWhileRecording : public Recording, public testing::WithParamInterface<PressCase> {};

TEST_P(KeyPressWhileRecording, RecordsItsTextOrBeeps) {
    const auto& c = GetParam();
    KeyPress press{c.modifiers, c.keyCode, std::nullopt};
    // A std::string cannot be assigned from a null pointer, so a null leaves the optional empty,
    // which stands for a key that types nothing.
    if (c.characters) press.characters = c.characters;
    // Row 1 starts as ctrl+cmd+right, a text that no case records, so a kept value and a recorded
    // one cannot be confused.
    model->startRecording(idOf(1));
    platform->press(press);
    if (c.recorded) {
        EXPECT_EQ(keysOf(1), c.recorded);
        EXPECT_EQ(model->recordingId(), std::nullopt);
        EXPECT_FALSE(platform->intercepting());
        EXPECT_THAT(platform->suspensions, ElementsAre(true, false));
        EXPECT_EQ(platform->beeps, 0);
    } else {
        EXPECT_EQ(keysOf(1), "ctrl+cmd+right");
        // A refused press leaves the recording as it was: same row, keys still intercepted,
        // shortcuts still suspended with no resume in between. The user can simply press another
        // key.
        EXPECT_EQ(model->recordingId(), idOf(1));
        EXPECT_TRUE(platform->intercepting());
        EXPECT_THAT(platform->suspensions, ElementsAre(true));
        EXPECT_EQ(platform->beeps, 1);
    }
}

// The arrow is named from its key code, the other keys from their characters. For example, all
// four modifiers with "A" give ctrl+alt+shift+cmd+a: fixed order, letter lowered. Space, plus and
// a key without characters are refused.
INSTANTIATE_TEST_SUITE_P(
    Model, KeyPressWhileRecording,
    testing::Values(
        PressCase{"arrowIgnoresCharacters", F::control | F::command, KeyCode::leftArrow, nullptr, "ctrl+cmd+left"},
        PressCase{"theSaveShortcutIsRecorded", F::control, kOtherKey, "s", "ctrl+s"},
        PressCase{"allModifiersInFixedOrder", F::command | F::shift | F::option | F::control, kOtherKey, "A",
                  "ctrl+alt+shift+cmd+a"},
        PressCase{"otherFlagsIgnored", F::command | kCapsLock | kDeviceDependentBits, kOtherKey, "u", "cmd+u"},
        PressCase{"noModifierIsStoredAsTyped", 0, kOtherKey, "x", "x"},
        PressCase{"spaceBeeps", F::control, kOtherKey, " ", nullptr},
        PressCase{"plusBeeps", F::control, kOtherKey, "+", nullptr},
        PressCase{"keyWithoutCharactersBeeps", F::control, kOtherKey, nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recording, RecordedKeysWithoutModifierAreStoredAndReported) {
    model->startRecording(idOf(0));
    platform->press({0, kOtherKey, std::string("x")});
    EXPECT_EQ(keysOf(0), "x");
    // Recording accepts a bare key and ends as usual; the missing modifier is reported afterwards
    // as a problem of the row.
    EXPECT_THAT(model->problems(model->shortcuts()[0]), ElementsAre(EditorProblem::needsModifier));
}

TEST_F(Recording, StoppingWhenIdleTouchesNothing) {
    model->stopRecording();
    // An unmatched resume would appear here as a lone false.
    EXPECT_THAT(platform->suspensions, IsEmpty());
    EXPECT_FALSE(platform->intercepting());
}

TEST_F(Recording, RemovingTheRecordingRowEndsTheRecordingFirst) {
    model->startRecording(idOf(0));
    std::vector<std::size_t> rowCountsWhenResumed;
    auto subscription = model->observe([&] {
        // Counts rows only in notifications that arrive with no recording running, so the first
        // entry shows the list as it stood when the recording had just ended.
        if (!model->recordingId()) rowCountsWhenResumed.push_back(model->shortcuts().size());
    });
    model->removeShortcut(idOf(0));
    EXPECT_EQ(model->recordingId(), std::nullopt);
    EXPECT_THAT(platform->suspensions, ElementsAre(true, false));
    ASSERT_FALSE(rowCountsWhenResumed.empty());
    // Both rows are still there at that moment, which proves the order: the recording ends first,
    // then the row goes.
    EXPECT_EQ(rowCountsWhenResumed.front(), 2u);
    EXPECT_EQ(model->shortcuts().size(), 1u);
}

TEST_F(Recording, RecordingForAnIdNoRowHasChangesNothingAndGoesOn) {
    // The test relies on this id matching neither row. The model does not check it on start, and
    // record then finds no row to write to and leaves the recording running.
    const RowId unknown = idOf(1) + 1000;
    model->startRecording(unknown);
    model->record("ctrl+u");
    EXPECT_EQ(model->recordingId(), unknown);
    EXPECT_EQ(model->draftConfig(), model->savedConfig());
}

TEST_F(Recording, RecordWithoutARecordingRowIsIgnored) {
    model->record("ctrl+u");
    EXPECT_FALSE(model->hasUnsavedChanges());
}

TEST_F(Recording, SaveAndRevertEndTheRecording) {
    model->startRecording(idOf(0));
    model->save();
    EXPECT_FALSE(platform->intercepting());
    model->startRecording(idOf(0));
    model->revert();
    EXPECT_FALSE(platform->intercepting());
    // One pair for the recording ended by save and one for the recording ended by revert.
    EXPECT_THAT(platform->suspensions, ElementsAre(true, false, true, false));
}

TEST_F(Recording, DestroyingTheModelResumesTheShortcutsWithoutTellingObservers) {
    model->startRecording(idOf(0));
    int calls = 0;
    // The subscription is still held when the model is destroyed and is released after it, so
    // releasing it must not need the model.
    auto subscription = model->observe([&] { ++calls; });
    model.reset();
    EXPECT_FALSE(platform->intercepting());
    EXPECT_THAT(platform->suspensions, ElementsAre(true, false));
    EXPECT_EQ(calls, 0);
}

class NoInterception final : public KeyInterceptor {
public:
    // A null subscription means that no press will ever be delivered. The model has to accept it
    // and still suspend and resume the shortcuts.
    std::unique_ptr<Subscription> interceptKeyPresses(std::function<void(const KeyPress&)>) override {
        return nullptr;
    }
    void beep() override {}
};

TEST(RecordingWithoutInterception, StillRecordsAndResumes) {
    // Declared before the model, because the model's callback writes to it by reference.
    std::vector<bool> suspensions;
    auto write = [](const QorlConfig&) -> Expected<std::monostate, std::string> { return std::monostate{}; };
    ConfigEditorModel model(configOf({{"", A::fullscreen()}}), std::nullopt, write,
                            [&](bool on) { suspensions.push_back(on); }, std::make_unique<NoInterception>());
    model.startRecording(model.shortcuts()[0].id);
    // With no interception the text is handed over directly. It fills a row whose keys were empty
    // and ends the recording, which gives the closing false below.
    model.record("ctrl+m");
    EXPECT_EQ(model.shortcuts()[0].keys, "ctrl+m");
    EXPECT_THAT(suspensions, ElementsAre(true, false));
}

}  // namespace
}  // namespace qorl
