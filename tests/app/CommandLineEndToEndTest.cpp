// `qorl` as a command on a real (virtual) desktop with a session bus: through the running program, and alone.
#include "QorlDesktop.hpp"
#include "TestClient.hpp"

#include <dbus/dbus.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {
namespace {

using namespace std::chrono_literals;

// Another program of the session: its own connection to the desktop's bus, calling the running qorl.
class BusPeer {
public:
    explicit BusPeer(const std::vector<std::string>& environment) {
        std::string address;
        for (const std::string& entry : environment) {
            if (entry.starts_with("DBUS_SESSION_BUS_ADDRESS=")) address = entry.substr(entry.find('=') + 1);
        }
        connection_ = dbus_connection_open_private(address.c_str(), nullptr);
        if (connection_ && !dbus_bus_register(connection_, nullptr)) close();
    }
    ~BusPeer() { close(); }
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // Sends RunAction with the text and leaves the answer unread.
    void send(const std::string& text) { dbus_message_unref(flushed(runAction(text))); }

    // RunAction with the text; the error's message, or "" for success.
    std::string call(const std::string& text) {
        DBusMessage* message = runAction(text);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, message, 20000, &error);
        dbus_message_unref(message);
        if (reply) dbus_message_unref(reply);
        std::string said = dbus_error_is_set(&error) ? error.message : "";
        dbus_error_free(&error);
        return said;
    }

private:
    static DBusMessage* runAction(const std::string& text) {
        DBusMessage* message = dbus_message_new_method_call("org.quoril.Qorl", "/org/quoril/Qorl", "org.quoril.Qorl1", "RunAction");
        const char* bytes = text.c_str();
        dbus_message_append_args(message, DBUS_TYPE_STRING, &bytes, DBUS_TYPE_INVALID);
        return message;
    }
    DBusMessage* flushed(DBusMessage* message) {
        dbus_connection_send(connection_, message, nullptr);
        dbus_connection_flush(connection_);
        return message;
    }
    void close() {
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }

    DBusConnection* connection_ = nullptr;
};

class QorlCommands : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "dbus-daemon"}) {
            if (!haveProgram(program)) GTEST_SKIP() << program << " is not installed";
        }
        auto desktop = Desktop::start(/*withTray=*/false, /*withSessionBus=*/true);
        ASSERT_TRUE(desktop) << "the desktop did not start";
        desktop_.emplace(std::move(*desktop));
        client_ = std::make_unique<TestClient>(desktop_->display(), true);
        window_ = client_->createWindow(WindowOptions{Frame{200, 200, 400, 300}});
        ASSERT_TRUE(client_->activate(window_));
        const std::optional<Frame> area = client_->workArea();
        ASSERT_TRUE(area);
        workArea_ = *area;
    }

    Finished qorl(const std::vector<std::string>& arguments) {
        return runQorlToTheEnd(desktop_->environment(), 20s, arguments);
    }

    // Starts the tray program and waits until it answers on the bus.
    bool startRunning() {
        if (!desktop_->startQorl()) return false;
        return client_->waitUntil([&] { return qorl({"reload"}).status == 0; }, 20s);
    }

    Frame frame() { return client_->outerFrame(window_); }
    // How many times the program's standard error holds the text.
    std::size_t occurrences(const std::string& text) const {
        const std::string errors = desktop_->qorlErrors();
        std::size_t count = 0;
        for (std::size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + text.size())) ++count;
        return count;
    }
    bool waitForFrame(const Frame& expected) {
        return client_->waitUntil([&] { return near(frame(), expected); }, 5s);
    }
    Frame leftHalf() const { return {workArea_.x, workArea_.y, workArea_.width / 2, workArea_.height}; }
    Frame quarter(int column, int row) const {
        return {workArea_.x + column * workArea_.width / 2, workArea_.y + row * workArea_.height / 2,
                workArea_.width / 2, workArea_.height / 2};
    }

    std::optional<Desktop> desktop_;
    std::unique_ptr<TestClient> client_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    Frame workArea_;
};

TEST_F(QorlCommands, CommandsGoThroughTheRunningProgramAndKeepItsMemories) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    EXPECT_EQ(desktop_->qorlErrors().find("cannot reach"), std::string::npos) << desktop_->qorlErrors();
    const Frame before = frame();

    EXPECT_EQ(qorl({"run", "half", "left"}).status, 0);
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());
    const Finished restore = qorl({"run", "restore"});
    EXPECT_EQ(restore.status, 0) << restore.standardError;
    EXPECT_TRUE(waitForFrame(before)) << "the move before was remembered by the program: " << describe(frame());

    // Spelled as the keys are printed on Linux keyboards: the cycle's binding ctrl+cmd+up, twice.
    EXPECT_EQ(qorl({"key", "Ctrl+Super+Up"}).status, 0);
    EXPECT_TRUE(waitForFrame(quarter(0, 0))) << describe(frame());
    EXPECT_EQ(qorl({"key", "ctrl+cmd+up"}).status, 0);
    EXPECT_TRUE(waitForFrame(quarter(1, 0))) << describe(frame());

    const Finished list = qorl({"list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.standardError.find("ctrl+cmd+u\tMaximize\n"), std::string::npos) << list.standardError;

    writeConfig(desktop_->home() / ".config/qorl/config.json",
                R"({"shortcuts": [{"keys": "ctrl+cmd+j", "action": {"type": "half", "side": "left"}}]})");
    EXPECT_EQ(qorl({"reload"}).status, 0);
    const Finished key = qorl({"key", "ctrl+cmd+j"});
    EXPECT_EQ(key.status, 0) << key.standardError;
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());
}

struct BadInput {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string says;
};

class QorlBadInput : public QorlCommands, public ::testing::WithParamInterface<BadInput> {};

TEST_P(QorlBadInput, IsRefusedWithOneClearLineAndMovesNothing) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    const Frame before = frame();
    const Finished finished = qorl(GetParam().arguments);
    EXPECT_EQ(finished.status, GetParam().status) << finished.standardError;
    EXPECT_NE(finished.standardError.find(GetParam().says), std::string::npos) << finished.standardError;
    // One line, which no text from the words can end early or fill with terminal controls.
    EXPECT_EQ(std::count(finished.standardError.begin(), finished.standardError.end(), '\n'), 1) << finished.standardError;
    EXPECT_EQ(finished.standardError.find('\x1b'), std::string::npos) << finished.standardError;
    if (GetParam().status == 2) {
        EXPECT_TRUE(finished.standardError.ends_with(" See `qorl --help`.\n")) << finished.standardError;
    }
    EXPECT_FALSE(client_->waitUntil([&] { return !near(frame(), before); }, 300ms)) << describe(frame());
    EXPECT_TRUE(desktop_->qorlRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QorlBadInput,
    ::testing::Values(
        BadInput{"unknownAction", {"run", "halve", "left"}, 2, "'halve' is not an action; the actions are"},
        BadInput{"wrongPlace", {"run", "half", "up"}, 2, "use one of left|right|top|bottom|center"},
        BadInput{"tooManyWords", {"run", "restore", "now"}, 2, "'restore' takes no more words."},
        BadInput{"jsonNotAnAction", {"run", R"({"type":"half"})"}, 2, "missing field 'side' in action 'half'"},
        BadInput{"keysThatDoNotParse", {"key", "hyper+x"}, 2, "'hyper' is neither a modifier"},
        BadInput{"keysEmpty", {"key", ""}, 2, "The keys are empty"},
        BadInput{"keyUnknown", {"key", "ctrl+cmd+nope"}, 2, "'nope' is neither a modifier"},
        BadInput{"keysNotUtf8", {"key", "ctrl+cmd+\xff"}, 2, "The keys are not a shortcut"},
        BadInput{"keysWithControls", {"key", "ctrl+\x1b[2J\nqorl: forged"}, 2, "'\\x1b[2j\\nqorl: forged' is neither"},
        BadInput{"percentages", {"run", "custom", "50", "50", "50", "50"}, 2,
                 "custom numbers are fractions from 0 to 1: did you mean 0.5?"},
        BadInput{"negative", {"run", "custom", "0", "-3", "1", "1"}, 2, "and -3 is not one."},
        BadInput{"noWidth", {"run", "custom", "0", "0", "0", "1"}, 2, "custom width and height are above 0"},
        BadInput{"jsonPercentages", {"run", R"({"type":"custom","x":0,"y":0,"w":25,"h":1})"}, 2,
                 "did you mean 0.25?"},
        BadInput{"cycleStepPercentages",
                 {"run", R"({"type":"cycle","steps":[{"type":"half","side":"left"},{"type":"custom","x":0,"y":0,"w":1,"h":75}]})"},
                 2, "did you mean 0.75?"},
        BadInput{"emptyCycle", {"run", R"({"type":"cycle","steps":[]})"}, 2, "A cycle needs at least one step"},
        BadInput{"commandWithControls", {"\x1b]0;title\x07\nqorl: forged"}, 2,
                 "'\\x1b]0;title\\x07\\nqorl: forged' is not a command of qorl."},
        BadInput{"keysNotBound", {"key", "ctrl+cmd+x"}, 1, "No shortcut of the loaded config has the keys 'ctrl+cmd+x'."},
        BadInput{"notUtf8", {"run", "half", "\xff"}, 2, "An argument is not valid UTF-8 text."},
        BadInput{"huge", {"run", "custom", std::string(100000, '1'), "0", "1", "1"}, 2, "is longer than the 65536 bytes"},
        BadInput{"unknownCommand", {"move"}, 2, "'move' is not a command of qorl."},
        BadInput{"layoutUnknown", {"layout", "coding"}, 1, "No layout is named 'coding': the config file has no layouts."},
        BadInput{"layoutWithControls", {"layout", "\x1b[2J\nqorl: forged"}, 1,
                 "No layout is named '\\x1b[2J\\nqorl: forged'"},
        BadInput{"layoutWithoutName", {"layout"}, 2, "'layout' takes the layout's name as one word, such as coding."},
        BadInput{"layoutNameHuge", {"layout", std::string(2000, 'x')}, 2, "That is no layout's name"},
        BadInput{"windowsWithMoreWords", {"windows", "all"}, 2, "'windows' takes no more words."}),
    [](const auto& info) { return std::string(info.param.name); });

// Any program of the session can call the service: a burst of huge calls is refused, unread, and the
// service answers the next command as before.
TEST_F(QorlCommands, HugeCallsOnTheBusAreRefusedAndTheServiceStillAnswers) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    for (const auto& [calls, megabytes] : std::vector<std::pair<int, std::size_t>>{{2, 40}, {4, 25}}) {
        std::vector<std::unique_ptr<BusPeer>> peers;
        for (int i = 0; i < calls; ++i) {
            peers.push_back(std::make_unique<BusPeer>(desktop_->environment()));
            ASSERT_TRUE(peers.back()->connected());
        }
        const std::string huge = R"({"type":"half","side":")" + std::string(megabytes << 20, 'l') + R"("})";
        for (auto& peer : peers) peer->send(huge);
    }
    BusPeer peer(desktop_->environment());
    EXPECT_NE(peer.call(std::string(70000, ' ')).find("is longer than the 65536 bytes"), std::string::npos);

    const Finished run = qorl({"run", "half", "left"});
    EXPECT_EQ(run.status, 0) << run.standardError << desktop_->qorlErrors();
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());
    EXPECT_EQ(qorl({"reload"}).status, 0);
    EXPECT_EQ(desktop_->qorlErrors().find("QSocketNotifier"), std::string::npos) << desktop_->qorlErrors();

    // Ending waits for no call on a deaf connection.
    ::kill(desktop_->qorlPid(), SIGTERM);
    EXPECT_TRUE(client_->waitUntil([&] { return !desktop_->qorlRunning(); }, 5s));
}

// Until the desktop reports windows with their apps, the list is empty but answered; without the running
// program there is no list to give.
TEST_F(QorlCommands, WindowsAndLayoutsNeedTheRunningProgram) {
    for (const std::vector<std::string>& words : {std::vector<std::string>{"windows"}, {"layout", "coding"}}) {
        const Finished alone = qorl(words);
        EXPECT_EQ(alone.status, 1);
        EXPECT_EQ(alone.standardError, "qorl: qorl is not running; start it with `qorl` first\n");
    }
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    const Finished windows = qorl({"windows"});
    EXPECT_EQ(windows.status, 0) << windows.standardError;
}

TEST_F(QorlCommands, TextInTheServicesErrorsHasItsControlsShown) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    BusPeer peer(desktop_->environment());
    const std::string said = peer.call(R"({"type":"\u001b[2J\nqorl: forged"})");
    EXPECT_NE(said.find(R"(unknown action type '\x1b[2J\nqorl: forged')"), std::string::npos) << said;
}

// What counts is the time from the bus's return to the program answering, whatever the outage's length.
TEST_F(QorlCommands, TheProgramRejoinsTheSessionBusAsSoonAsItIsBack) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    desktop_->stopSessionBus();
    ASSERT_TRUE(desktop_->waitForError("the session bus has gone away", 10s)) << desktop_->qorlErrors();
    const Finished meanwhile = qorl({"reload"});
    EXPECT_EQ(meanwhile.status, 1);
    EXPECT_NE(meanwhile.standardError.find("qorl is running but has lost the session bus"), std::string::npos)
        << meanwhile.standardError;
    // An outage of ten seconds, long enough for retries that back off to fall seconds behind the bus.
    EXPECT_FALSE(client_->waitUntil([&] { return !desktop_->qorlRunning(); }, 10s)) << desktop_->qorlErrors();

    ASSERT_TRUE(desktop_->startSessionBus());
    EXPECT_TRUE(client_->waitUntil([&] { return qorl({"windows"}).status == 0; }, 2s))
        << "not back within 2 s of the bus: " << desktop_->qorlErrors();
    EXPECT_TRUE(desktop_->waitForError("back on the session bus", 10s)) << desktop_->qorlErrors();
    const Finished reload = qorl({"reload"});
    EXPECT_EQ(reload.status, 0) << reload.standardError;
    const Finished run = qorl({"run", "half", "left"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());
    EXPECT_TRUE(desktop_->qorlRunning());
}

// A bus that takes the connection and never answers: rejoining it holds up neither the keys, nor a command,
// nor the program's end; and once it answers, the program is back on it.
TEST_F(QorlCommands, AStoppedSessionBusHoldsUpNeitherTheKeysNorTheEnd) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    const pid_t program = desktop_->qorlPid();
    Input input(desktop_->display());
    struct Round {
        std::vector<std::string> keys;
        Frame target;
        bool endTheProgram;  // else the bus goes on
    };
    for (const Round& round : {Round{{"Control_L", "Super_L", "u"}, workArea_, false},
                               Round{{"Control_L", "Super_L", "Up"}, quarter(0, 0), true}}) {
        SCOPED_TRACE(round.endTheProgram ? "the program is ended" : "the bus goes on");
        const std::size_t lost = occurrences("the session bus has gone away");
        const std::size_t deaf = occurrences("did not answer");
        desktop_->stopSessionBus();
        ASSERT_TRUE(client_->waitUntil([&] { return occurrences("the session bus has gone away") > lost; }, 10s))
            << desktop_->qorlErrors();
        ASSERT_TRUE(desktop_->startStoppedSessionBus());
        ASSERT_TRUE(client_->waitUntil([&] { return occurrences("did not answer") > deaf; }, 20s)) << desktop_->qorlErrors();

        input.press(round.keys);
        EXPECT_TRUE(waitForFrame(round.target)) << describe(frame()) << desktop_->qorlErrors();
        const Finished command = qorl({"windows"});
        EXPECT_EQ(command.status, 1) << command.standardError;
        EXPECT_NE(command.standardError.find("has lost the session bus"), std::string::npos) << command.standardError;

        if (!round.endTheProgram) {
            ::kill(desktop_->busPid(), SIGCONT);
            EXPECT_TRUE(client_->waitUntil([&] { return qorl({"windows"}).status == 0; }, 5s)) << desktop_->qorlErrors();
            continue;
        }
        ::kill(program, SIGTERM);
        EXPECT_TRUE(client_->waitUntil([&] { return !desktop_->qorlRunning(); }, 5s)) << desktop_->qorlErrors();
    }
}

TEST_F(QorlCommands, WithoutARunningProgramRunMovesTheWindowItself) {
    const Finished run = qorl({"run", "half", "left"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_TRUE(waitForFrame(leftHalf())) << describe(frame());

    const Finished restore = qorl({"run", "restore"});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.standardError.find("nothing to restore"), std::string::npos) << restore.standardError;
    const Finished reload = qorl({"reload"});
    EXPECT_EQ(reload.status, 1);
    EXPECT_NE(reload.standardError.find("qorl is not running"), std::string::npos) << reload.standardError;
}

// The text of a window's string property, empty when it has none.
std::string stringProperty(xcb_connection_t* c, xcb_window_t window, const std::string& name) {
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    std::string text;
    if (atom) {
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                             nullptr);
        if (reply) text.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
    }
    std::free(atom);
    return text;
}

// Started again, as from the app grid or a launcher: the running copy brings up its editor, focused and marked
// with the launch's startup id, and the second process ends at once with success and says nothing; `qorl edit`
// does the same; a token no desktop would make is refused, and the second copy says what runs.
TEST_F(QorlCommands, ASecondStartBringsUpTheRunningCopysEditorFocusedAndEndsWithSuccess) {
    ASSERT_TRUE(startRunning()) << desktop_->qorlErrors();
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(xcb_connect(desktop_->display().c_str(), nullptr),
                                                                      &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0);

    std::vector<std::string> launched = desktop_->environment();
    launched.push_back("DESKTOP_STARTUP_ID=launcher-42_TIME0");
    const Finished second = runQorlToTheEnd(launched, 20s);
    EXPECT_EQ(second.status, 0) << second.standardError;
    EXPECT_EQ(second.standardError, "");
    std::optional<xcb_window_t> editor;
    ASSERT_TRUE(client_->waitUntil(
        [&] { return (editor = clientTitled(x.get(), "Quoril Shortcuts")) && activeWindow(x.get()) == *editor; }, 20s))
        << "no focused editor; the program said:\n" << desktop_->qorlErrors();
    EXPECT_EQ(stringProperty(x.get(), *editor, "_NET_STARTUP_ID"), "launcher-42_TIME0");

    // Another window takes the focus; the editor comes back to the front, the same window.
    ASSERT_TRUE(client_->activate(window_));
    const Finished edit = qorl({"edit"});
    EXPECT_EQ(edit.status, 0) << edit.standardError;
    EXPECT_TRUE(client_->waitUntil([&] { return activeWindow(x.get()) == *editor; }, 20s));
    EXPECT_EQ(clientTitled(x.get(), "Quoril Shortcuts"), editor);

    launched.back() = "DESKTOP_STARTUP_ID=two words";
    const Finished refused = runQorlToTheEnd(launched, 20s);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standardError.find("already running on display"), std::string::npos) << refused.standardError;
    const Finished refusedEdit = runQorlToTheEnd(launched, 20s, {"edit"});
    EXPECT_EQ(refusedEdit.status, 1);
    EXPECT_NE(refusedEdit.standardError.find("An activation token is printable ASCII"), std::string::npos)
        << refusedEdit.standardError;
    EXPECT_TRUE(desktop_->qorlRunning()) << desktop_->qorlErrors();
}

}  // namespace
}  // namespace qorl::testing
