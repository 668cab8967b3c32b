// The sway key tap under the shortcut listener: against a scripted peer for what sway says back (a
// refused binding, leftovers of an earlier run), and against a real headless sway with key presses
// typed by wtype through sway's own bindings.
#include "platform/sway/SwayKeyTap.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/ShortcutList.hpp"

#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/sway/I3IpcClient.hpp"
#include "tests/platform/sway/HeadlessSway.hpp"
#include "tests/platform/sway/ScriptedPeer.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

using namespace std::chrono_literals;


class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qorl-keytap-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The commands that bind or unbind the keys in each of the four layout groups, joined as one request.
std::string inEveryGroup(const std::string& verb, const std::string& keys, const std::string& after = "") {
    std::string joined;
    for (int group = 1; group <= 4; ++group) {
        if (!joined.empty()) joined += "; ";
        joined += verb + " Group" + std::to_string(group) + "+" + keys + after;
    }
    return joined;
}

std::string binding(const std::string& keys) { return inEveryGroup("bindsym --no-repeat", keys, " nop qorl " + keys); }
std::string unbinding(const std::string& keys) { return inEveryGroup("unbindsym", keys); }

// sway's answer to a request: each outcome as many times as it says, in order.
std::string answer(std::initializer_list<std::pair<int, std::string>> runs) {
    std::string list;
    for (const auto& [count, outcome] : runs) {
        for (int i = 0; i < count; ++i) list += (list.empty() ? "" : ",") + outcome;
    }
    return "[" + list + "]";
}
const std::string kTaken = R"({"success":true})";
const std::string kNotFound = R"({"success":false,"error":"Could not find binding"})";
const std::string kUnknownKey = R"({"success":false,"parse_error":false,"error":"Unknown key or button"})";

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The listener and its tap on a client whose peer is scripted: every reply is written before the
// request it answers, since the test and the client share one thread.
class SwayKeyTapScripted : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = std::make_unique<Peer>(fds[1]);
        auto adopted = I3IpcClient::adopt(fds[0], loop);
        ASSERT_TRUE(adopted) << adopted.error();
        client = std::move(adopted).value();
        leftovers = folder.path / "bindings";
        manager = std::make_unique<HotKeyManager>(
            [this](const ShortcutBinding& b) { fired.push_back(b.keys); },
            swayKeyTapFactory(*client, leftovers, [this](const std::string& line) { log.push_back(line); }), loop,
            [this](std::string_view line) { log.emplace_back(line); });
    }

    void reply(std::uint32_t type, std::string_view payload) { peer->send(type, payload); }

    std::string nextCommand() {
        const I3Message message = peer->receive();
        EXPECT_EQ(message.type, I3MessageType::runCommand);
        return message.payload;
    }

    TemporaryFolder folder;
    std::filesystem::path leftovers;
    PollRunLoop loop;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<I3IpcClient> client;
    std::vector<std::string> fired;
    std::vector<std::string> log;
    std::unique_ptr<HotKeyManager> manager;
};

TEST_F(SwayKeyTapScripted, ARefusedBindingIsReportedUnavailableAndTakenOnALaterTry) {
    reply(I3MessageType::subscribe, R"({"success":true})");
    reply(I3MessageType::runCommand, answer({{4, kTaken}, {4, kUnknownKey}}));
    manager->registerAll(testing::shortcutsFor({"ctrl+cmd+left", "alt+shift+,"}));

    EXPECT_EQ(peer->receive().type, I3MessageType::subscribe);
    EXPECT_EQ(nextCommand(), binding("Mod1+Shift+comma") + "; " + binding("Mod4+Ctrl+Left"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "qorl: could not take the shortcut 'ctrl+cmd+left': another program already uses it\n");
    // Only what sway holds is written down for a later run to remove.
    EXPECT_EQ(readAll(leftovers), "Mod1+Shift+comma\n");

    // The next try, on the listener's timer, binds only what is missing. The loop would drop a reply
    // sent before the request, so this one is answered from a thread.
    std::string retried;
    std::thread answering([&] {
        try {
            retried = peer->receive().payload;
            reply(I3MessageType::runCommand, answer({{4, kTaken}}));
        } catch (const std::exception& error) {
            retried = error.what();
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + HotKeyManager::unavailableRetryInterval + 2s;
    while (log.size() < 2 && std::chrono::steady_clock::now() < deadline) loop.runOnce(100ms);
    answering.join();
    EXPECT_EQ(retried, binding("Mod4+Ctrl+Left"));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "qorl: took the shortcut 'ctrl+cmd+left' now that no other program uses it\n");
    EXPECT_EQ(readAll(leftovers), "Mod1+Shift+comma\nMod4+Ctrl+Left\n");

    // A press is sway's binding event; it reaches the listener as the shortcut's keys.
    reply(I3EventType::binding, R"({"change":"run","binding":{"command":"nop qorl Mod4+Ctrl+Left"}})");
    reply(I3EventType::binding, R"({"change":"run","binding":{"command":"nop qorl Mod4+Ctrl+Right"}})");
    reply(I3EventType::binding, R"({"change":"run","binding":{"command":"exec true"}})");
    loop.runOnce(100ms);
    EXPECT_EQ(fired, std::vector<std::string>{"ctrl+cmd+left"});
}

TEST_F(SwayKeyTapScripted, RemovesTheLeftoversOfAnEarlierRunAndUsesNoLineThatIsNotKeyNames) {
    std::ofstream(leftovers) << "Mod4+Left\nLeft; exec touch /tmp/owned\nMod1+x y\n\nMod4+Ctrl+Up\n";
    reply(I3MessageType::subscribe, R"({"success":true})");
    reply(I3MessageType::runCommand, answer({{4, kTaken}, {4, kNotFound}}));
    reply(I3MessageType::runCommand, answer({{4, kTaken}}));
    manager->registerAll(testing::shortcutsFor({"cmd+left"}));

    EXPECT_EQ(peer->receive().type, I3MessageType::subscribe);
    EXPECT_EQ(nextCommand(), unbinding("Mod4+Left") + "; " + unbinding("Mod4+Ctrl+Up"));
    EXPECT_EQ(nextCommand(), binding("Mod4+Left"));
    EXPECT_EQ(readAll(leftovers), "Mod4+Left\n");

    // Quitting removes the bindings and the note of them.
    reply(I3MessageType::runCommand, answer({{4, kTaken}}));
    manager.reset();
    EXPECT_EQ(nextCommand(), unbinding("Mod4+Left"));
    EXPECT_FALSE(std::filesystem::exists(leftovers));
}

// Which of sway's doors is closed, as the listener's line says it.
struct ClosedDoorCase {
    const char* name;
    bool swayAnswers;        // the subscription and the bindings are answered
    bool closesBeforeTheTap;
    bool closesAfterBinding;
    std::string lineStart;
    std::string lineEnd;
};

class SwayKeyTapClosedDoor : public SwayKeyTapScripted, public ::testing::WithParamInterface<ClosedDoorCase> {};

TEST_P(SwayKeyTapClosedDoor, TheListenerSaysWhichDoorIsClosed) {
    const ClosedDoorCase& c = GetParam();
    if (c.swayAnswers) {
        reply(I3MessageType::subscribe, R"({"success":true})");
        reply(I3MessageType::runCommand, answer({{4, kTaken}}));
    }
    if (c.closesBeforeTheTap) peer->closeNow();
    manager->registerAll(testing::shortcutsFor({"cmd+left"}));
    if (c.closesAfterBinding) peer->closeNow();

    loop.runOnce(100ms);
    loop.runOnce(100ms);

    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with(c.lineStart) && log.back().ends_with(c.lineEnd)) << log.back();
    EXPECT_EQ(log.back().find("event tap"), std::string::npos) << log.back();
    // Nothing is left to watch on a closed socket: the loop does not spin on it.
    if (c.closesBeforeTheTap || c.closesAfterBinding) {
        EXPECT_FALSE(loop.runOnce(50ms));
    }
}

const std::string kClosedStart = "qorl: the connection to sway's socket is closed, so no shortcut is bound: ";
const std::string kClosedEnd = " Start qorl-tray again with sway running.\n";

INSTANTIATE_TEST_SUITE_P(
    Doors, SwayKeyTapClosedDoor,
    ::testing::Values(
        ClosedDoorCase{"swayEndsAfterBinding", true, false, true, kClosedStart, kClosedEnd},
        ClosedDoorCase{"swayEndedBeforeTheTap", false, true, false, kClosedStart, kClosedEnd},
        ClosedDoorCase{"swayDoesNotAnswer", false, false, false,
                       "qorl: sway does not answer on its socket, so no shortcut is bound yet: No reply to SUBSCRIBE "
                       "within 1000 ms.",
                       " The shortcuts come back when it answers.\n"}),
    [](const ::testing::TestParamInfo<ClosedDoorCase>& info) { return std::string(info.param.name); });

// The listener and its tap on a real headless sway, with wtype typing through sway's bindings and a
// second connection watching the binding events sway sends.
class SwayKeyTapLive : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        sway = testing::HeadlessSway::start("output HEADLESS-1 resolution 1280x800\n", whyNot);
        if (!sway) GTEST_SKIP() << whyNot;
        if (std::system("command -v wtype >/dev/null") != 0) GTEST_SKIP() << "wtype is not installed (Debian package wtype)";
        auto connected = I3IpcClient::connect(sway->socketPath(), loop);
        ASSERT_TRUE(connected) << connected.error();
        client = std::move(connected).value();
        auto watching = I3IpcClient::connect(sway->socketPath(), loop);
        ASSERT_TRUE(watching) << watching.error();
        watcher = std::move(watching).value();
        ASSERT_TRUE(watcher->subscribe({"binding"}));
        bindingEvents = watcher->onEvent([this](const I3Event&) { ++seen; });
        leftovers = folder.path / "bindings";
    }

    void TearDown() override {
        manager.reset();
        bindingEvents.reset();
        watcher.reset();
        client.reset();
        sway.reset();
    }

    void startListener(std::initializer_list<const char*> keys) {
        manager = std::make_unique<HotKeyManager>(
            [this](const ShortcutBinding& b) { fired.push_back(b.keys); },
            swayKeyTapFactory(*client, leftovers, [this](const std::string& line) { log.push_back(line); }), loop,
            [this](std::string_view line) { log.emplace_back(line); });
        manager->registerAll(testing::shortcutsFor(keys));
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    // Types the keys with wtype (modifiers held around the key), then the end-of-typing marker, and
    // runs the loop until the marker's binding event: sway handles keys in order, so the events of the
    // keys before it have come.
    void type(std::vector<std::string> arguments) {
        std::string whyNot;
        arguments.insert(arguments.begin(), "wtype");
        ASSERT_TRUE(sway->runClient(arguments, 5, whyNot)) << whyNot;
        ASSERT_TRUE(sway->runClient({"wtype", "-M", "ctrl", "-M", "shift", "-k", "F12", "-m", "shift", "-m", "ctrl"},
                                    5, whyNot))
            << whyNot;
        ASSERT_TRUE(eventually([&] { return marked; })) << "wtype's keys never reached sway";
        marked = false;
    }

    // A binding of the test's own that only tells the test the keys before it have been handled.
    void markEndOfTyping() {
        const auto outcomes = watcher->runCommand("bindsym Ctrl+Shift+F12 nop end of typing");
        ASSERT_TRUE(outcomes && (*outcomes)[0].success);
        markWatch = watcher->onEvent([this](const I3Event& event) {
            if (event.body.dump().find("end of typing") != std::string::npos) marked = true;
        });
    }

    TemporaryFolder folder;
    std::filesystem::path leftovers;
    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessSway> sway;
    std::unique_ptr<I3IpcClient> client;
    std::unique_ptr<I3IpcClient> watcher;
    std::unique_ptr<Subscription> bindingEvents;
    std::unique_ptr<Subscription> markWatch;
    int seen = 0;
    bool marked = false;
    std::vector<std::string> fired;
    std::vector<std::string> log;
    std::unique_ptr<HotKeyManager> manager;
};

TEST_F(SwayKeyTapLive, KeyPressesThroughSwaysBindingsRunTheirShortcuts) {
    markEndOfTyping();
    startListener({"ctrl+cmd+left", "alt+,", "ctrl+shift+u", "ctrl+alt+shift+cmd+k"});

    struct Press {
        std::vector<std::string> wtype;
        const char* fires;
    };
    const std::vector<Press> presses{
        {{"-M", "logo", "-M", "ctrl", "-k", "Left", "-m", "ctrl", "-m", "logo"}, "ctrl+cmd+left"},
        {{"-M", "alt", "-k", "comma", "-m", "alt"}, "alt+,"},
        {{"-M", "ctrl", "-M", "shift", "-k", "u", "-m", "shift", "-m", "ctrl"}, "ctrl+shift+u"},
        {{"-M", "logo", "-M", "alt", "-M", "ctrl", "-M", "shift", "-k", "k", "-m", "shift", "-m", "ctrl", "-m", "alt",
          "-m", "logo"},
         "ctrl+alt+shift+cmd+k"},
        // Another modifier is another shortcut, which nobody took.
        {{"-M", "logo", "-M", "shift", "-k", "Left", "-m", "shift", "-m", "logo"}, nullptr},
    };
    for (const Press& press : presses) {
        fired.clear();
        type(press.wtype);
        if (press.fires) {
            EXPECT_EQ(fired, std::vector<std::string>{press.fires});
        } else {
            EXPECT_TRUE(fired.empty());
        }
    }
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(SwayKeyTapLive, ReloadingSuspendingAndQuittingChangeWhatSwayBinds) {
    markEndOfTyping();
    const std::vector<std::string> superLeft{"-M", "logo", "-k", "Left", "-m", "logo"};
    const std::vector<std::string> superRight{"-M", "logo", "-k", "Right", "-m", "logo"};
    // Counts sway's binding events for a press, the marker's own excluded.
    const auto eventsFor = [&](const std::vector<std::string>& keys) {
        const int before = seen;
        type(keys);
        return seen - before - 1;
    };
    startListener({"cmd+left"});
    EXPECT_EQ(eventsFor(superLeft), 1);

    manager->registerAll(testing::shortcutsFor({"cmd+right"}));
    fired.clear();
    EXPECT_EQ(eventsFor(superLeft), 0);
    EXPECT_EQ(eventsFor(superRight), 1);
    EXPECT_EQ(fired, std::vector<std::string>{"cmd+right"});

    manager->setSuspended(true);
    EXPECT_EQ(eventsFor(superRight), 0);
    manager->setSuspended(false);
    EXPECT_EQ(eventsFor(superRight), 1);

    manager.reset();
    EXPECT_EQ(eventsFor(superRight), 0);
    EXPECT_FALSE(std::filesystem::exists(leftovers));
}

TEST_F(SwayKeyTapLive, ANewRunRemovesTheBindingsACrashedRunLeft) {
    markEndOfTyping();
    // What a run that crashed leaves: its bindings in sway, and its note of them. The run is a child
    // process that binds and ends without a word, as a crash would.
    const pid_t crashed = ::fork();
    ASSERT_GE(crashed, 0);
    if (crashed == 0) {
        PollRunLoop childLoop;
        auto connected = I3IpcClient::connect(sway->socketPath(), childLoop);
        if (!connected) ::_exit(1);
        HotKeyManager run([](const ShortcutBinding&) {}, swayKeyTapFactory(**connected, {}, {}), childLoop,
                          [](std::string_view) {});
        run.registerAll(testing::shortcutsFor({"cmd+up"}));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(crashed, &status, 0), crashed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ofstream(leftovers) << "Mod4+Up\n";
    type({"-M", "logo", "-k", "Up", "-m", "logo"});
    ASSERT_EQ(seen, 2) << "the crashed run's binding should have fired";

    startListener({"cmd+left"});

    const int before = seen;
    type({"-M", "logo", "-k", "Up", "-m", "logo"});
    EXPECT_EQ(seen - before, 1) << "only the end-of-typing marker should have fired";
}

// The user's own bindings, as their config or a command made them: a line of a leftovers file that the
// program never bound (a stale note, a file someone else wrote) leaves them bound, and keys the program
// takes over come back to the user's binding when it quits.
TEST_F(SwayKeyTapLive, TheUsersOwnBindingsOutliveAForeignLeftoverLineAndTheProgramsUseOfTheirKeys) {
    markEndOfTyping();
    for (const char* keys : {"Mod4+t", "Mod4+Left"}) {
        const auto made = watcher->runCommand(std::string("bindsym ") + keys + " nop the user's own " + keys);
        ASSERT_TRUE(made && (*made)[0].success);
    }
    std::vector<std::string> usersRan;
    auto users = watcher->onEvent([&](const I3Event& event) {
        const std::string command = event.body.value("/binding/command"_json_pointer, std::string());
        if (command.starts_with("nop the user's own ")) usersRan.push_back(command.substr(19));
    });
    std::ofstream(leftovers) << "Mod4+t\n";

    startListener({"cmd+left"});
    type({"-M", "logo", "-k", "t", "-m", "logo"});
    type({"-M", "logo", "-k", "Left", "-m", "logo"});
    EXPECT_EQ(fired, std::vector<std::string>{"cmd+left"});

    manager.reset();
    type({"-M", "logo", "-k", "Left", "-m", "logo"});
    EXPECT_EQ(usersRan, (std::vector<std::string>{"Mod4+t", "Mod4+Left"}));
}

}  // namespace
}  // namespace qorl::sway
