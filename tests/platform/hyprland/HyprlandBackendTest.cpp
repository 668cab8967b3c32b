// The Hyprland backend against a stand-in for Hyprland's sockets, which checks every request it is sent: the
// sockets' bounds, screens and windows, each kind of move, new and closed windows, the key binds and a press
// through them to the move it makes, a Hyprland too old, and Hyprland ending.
#include "actions/ActionDispatcher.hpp"
#include "actions/WholePixels.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"
#include "platform/hyprland/HyprlandDesktop.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandKeyTap.hpp"
#include "platform/hyprland/HyprlandRequest.hpp"
#include "platform/hyprland/HyprlandWindowSystem.hpp"
#include "tests/platform/NoClaims.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/hyprland/FakeHyprland.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl::hyprland {
namespace {

using namespace std::chrono_literals;
using qorl::testing::hyprlandData;

constexpr std::uint64_t kFoot = 0x55d0c2a3b4e0;
const std::string kBorder = std::string(borderSizeRequest);
const std::string kActive = std::string(activeWindowRequest);
const std::string kClients = std::string(clientsRequest);
const std::string kMonitors = std::string(monitorsRequest);

nlohmann::json data(const char* name) { return nlohmann::json::parse(hyprlandData(name)); }

std::string borderReply(int size) {
    return R"({"option": "general:border_size", "int": )" + std::to_string(size) + R"(, "set": true })";
}

// The window as a read after its move shows it.
std::string movedTo(nlohmann::json window, const Frame& box) {
    window["at"] = {box.x, box.y};
    window["size"] = {box.width, box.height};
    window["floating"] = true;
    window["fullscreen"] = 0;
    return window.dump(4);
}

class HyprlandBackend : public ::testing::Test {
protected:
    void SetUp() override {
        server.reply(kBorder, borderReply(0));
        auto connected = HyprlandEvents::connect(server.eventSocket(), loop);
        ASSERT_TRUE(connected) << connected.error();
        events = std::move(connected).value();
        ASSERT_TRUE(server.waitForEventClients(1, 2s));
    }

    std::unique_ptr<HyprlandWindowSystem> windowSystem() {
        return std::make_unique<HyprlandWindowSystem>(requests, *events, loop,
                                                      [this](const std::string& line) { log.push_back(line); });
    }

    bool waitFor(const std::function<bool()>& done) { return qorl::testing::runLoopUntil(loop, done, 2s); }

    qorl::testing::FakeHyprland server;
    PollRunLoop loop;
    HyprlandRequestSocket requests{server.requestSocket()};
    std::unique_ptr<HyprlandEvents> events;
    std::vector<std::string> log;
};

TEST_F(HyprlandBackend, AReplyIsReadWholeUntilHyprlandClosesTheConnection) {
    // Far more than one read takes: a few hundred windows.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 400; ++i) many.push_back(data("activewindow-tiled.json"));
    server.reply(kClients, many.dump(4));
    const auto reply = requests.ask(kClients);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, many.dump(4));
    EXPECT_EQ(server.requests(), std::vector<std::string>{kClients});
}

TEST_F(HyprlandBackend, AHyprlandThatDoesNotAnswerIsGivenUpAtTheBound) {
    server.neverAnswer(kClients);
    const HyprlandRequestSocket impatient(server.requestSocket(), 200ms);
    const auto started = std::chrono::steady_clock::now();
    const auto reply = impatient.ask(kClients);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "No reply from Hyprland within 200 ms.");
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 700ms);
}

TEST_F(HyprlandBackend, NoSocketIsASentence) {
    const auto reply = HyprlandRequestSocket(server.runtimeFolder() / "none.sock").ask(kClients);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("Cannot connect to Hyprland's socket")) << reply.error();
}

TEST_F(HyprlandBackend, EventLinesComeWholeAndInOrderHoweverTheyAreCut) {
    std::vector<std::string> seen;
    const auto watch = events->onEvent([&](const HyprlandEvent& e) { seen.push_back(e.name + "|" + e.data); });
    server.sendRaw("activewindowv2>>55d0c2a3b4e0\nopenwin");
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    server.sendRaw("dow>>55d0c2c00020,1,org.gnome.Nautilus,Delete files?\ncustom>>qorl SUPER + Left\n");
    ASSERT_TRUE(waitFor([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"activewindowv2|55d0c2a3b4e0",
                                              "openwindow|55d0c2c00020,1,org.gnome.Nautilus,Delete files?",
                                              "custom|qorl SUPER + Left"}));
}

TEST_F(HyprlandBackend, ALineOverTheBoundIsABrokenStreamNotMemory) {
    std::vector<std::string> seen;
    std::vector<std::string> closed;
    const auto watch = events->onEvent([&](const HyprlandEvent& e) { seen.push_back(e.name); });
    const auto end = events->onClosed([&](const std::string& why) { closed.push_back(why); });
    server.sendRaw("closewindow>>1\nopenwindow>>" + std::string(HyprlandEvents::maxLineLength + 1, 'x'));
    ASSERT_TRUE(waitFor([&] { return !closed.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"closewindow"});
    EXPECT_EQ(closed, std::vector<std::string>{"Hyprland's event socket sent a line longer than 8192 bytes, so its "
                                               "events are out of step."});
    EXPECT_FALSE(events->isOpen());
    server.sendEvent("closewindow>>2");
    loop.runOnce(50ms);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(HyprlandBackend, TwoMonitorsOneScaledAreTheScreens) {
    server.reply(kMonitors, hyprlandData("monitors-two-one-scaled.json"));
    const auto windows = windowSystem();
    EXPECT_EQ(windows->screens(), (std::vector<Screen>{{{0, 0, 2560, 1440}, {0, 30, 2560, 1410}},
                                                       {{2560, 0, 1440, 900}, {2560, 0, 1440, 900}}}));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{kBorder, kMonitors}));
}

struct MoveCase {
    const char* name;
    const char* activeWindow;  // the data file of the window before its move
    int border;
    Frame asked;      // the outer frame
    std::string eval;  // the one request that moves it
};

class HyprlandMoves : public HyprlandBackend, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(HyprlandMoves, OnePressReadsTheWindowOnceMovesItInOneRequestAndReadsItBack) {
    const MoveCase& c = GetParam();
    server.reply(kBorder, borderReply(c.border));
    const nlohmann::json before = data(c.activeWindow);
    const Frame asked = WholePixels::snapped(c.asked);
    const Frame box{asked.x + c.border, asked.y + c.border, asked.width - 2 * c.border, asked.height - 2 * c.border};
    server.replySequence(kActive, {before.dump(4), movedTo(before, box)});
    server.reply(kMonitors, hyprlandData("monitors-two-one-scaled.json"));
    const auto windows = windowSystem();

    std::optional<std::optional<Frame>> answered;
    {
        ActionScope action(*windows);
        const auto focused = windows->focusedWindow();
        ASSERT_EQ(focused, WindowRef{kFoot});
        EXPECT_EQ(windows->frame(*focused), (Frame{before["at"][0].get<double>() - c.border,
                                                   before["at"][1].get<double>() - c.border,
                                                   before["size"][0].get<double>() + 2 * c.border,
                                                   before["size"][1].get<double>() + 2 * c.border}));
        windows->setFrame(*focused, c.asked, [&](std::optional<Frame> taken) { answered = taken; });
    }
    // The window shows the box asked for: the answer came from inside the call.
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, asked);
    EXPECT_EQ(server.requests(), (std::vector<std::string>{kBorder, kActive, kMonitors, c.eval, kActive}));
    EXPECT_TRUE(log.empty());
}

const std::string kWindow = "window = \"address:0x55d0c2a3b4e0\"";

INSTANTIATE_TEST_SUITE_P(
    Kinds, HyprlandMoves,
    ::testing::Values(
        MoveCase{"Floating", "activewindow-floating.json", 0, {0, 30, 1280, 1410},
                 "eval hl.dispatch(hl.dsp.window.resize({x = 1280, y = 1410, " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.move({x = 0, y = 30, " + kWindow + "}));"},
        MoveCase{"TiledIsFloatedFirst", "activewindow-tiled.json", 2, {1280, 30, 1280, 1410},
                 "eval hl.dispatch(hl.dsp.window.float({action = \"enable\", " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.resize({x = 1276, y = 1406, " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.move({x = 1282, y = 32, " + kWindow + "}));"},
        // The window is on DP-1 (id 1); the box is on eDP-1.
        MoveCase{"FullscreenLeftFirstOntoTheOtherMonitor", "activewindow-fullscreen.json", 1, {2560, 0, 720, 450},
                 "eval hl.dispatch(hl.dsp.window.fullscreen_state({internal = 0, client = 0, action = \"set\", " +
                     kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.float({action = \"enable\", " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.move({monitor = \"eDP-1\", " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.resize({x = 718, y = 448, " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.move({x = 2561, y = 1, " + kWindow + "}));"},
        // Edges are put on whole pixels before they are sent.
        MoveCase{"OnWholePixels", "activewindow-floating.json", 0, {853.33, 0.5, 853.34, 719.5},
                 "eval hl.dispatch(hl.dsp.window.resize({x = 854, y = 719, " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.move({x = 853, y = 1, " + kWindow + "}));"}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(HyprlandBackend, AWindowHeldToItsMinimumSizeIsAnsweredWithWhatItTookAfterTheBound) {
    const nlohmann::json before = data("activewindow-floating.json");
    const Frame taken{0, 30, 900, 1410};
    server.replySequence(kActive, {before.dump(4), movedTo(before, taken)});
    const auto windows = windowSystem();
    std::optional<std::optional<Frame>> answered;
    const auto started = std::chrono::steady_clock::now();
    {
        ActionScope action(*windows);
        windows->setFrame(*windows->focusedWindow(), Frame{0, 30, 640, 1410},
                          [&](std::optional<Frame> frame) { answered = frame; });
    }
    EXPECT_FALSE(answered);
    EXPECT_TRUE(windows->moveUnanswered());
    ASSERT_TRUE(waitFor([&] { return answered.has_value(); }));
    EXPECT_EQ(*answered, taken);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // Read back through the focused window's own reply each time.
    for (const std::string& request : server.requests()) {
        EXPECT_TRUE(request == kBorder || request == kActive || request == kMonitors || request.starts_with("eval "))
            << request;
    }
}

TEST_F(HyprlandBackend, ARefusedMoveIsLoggedWithHyprlandsWords) {
    server.reply(kActive, hyprlandData("activewindow-floating.json"));
    server.reply("eval hl.dispatch(hl.dsp.window.resize({x = 100, y = 100, " + kWindow + "})); "
                 "hl.dispatch(hl.dsp.window.move({x = 0, y = 0, " + kWindow + "}));",
                 "WARNING: ?:?: Window is fullscreen\x1b[0m");
    const auto windows = windowSystem();
    ActionScope action(*windows);
    windows->setFrame(*windows->focusedWindow(), Frame{0, 0, 100, 100}, {});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Hyprland refused to move window 0x55d0c2a3b4e0: WARNING: ?:?: Window is fullscreen\\x1b[0m");
}

TEST_F(HyprlandBackend, NewWindowsAppearWithWhetherHyprlandFloatedThemAndClosedOnesGo) {
    server.reply(kClients, hyprlandData("clients.json"));
    const auto windows = windowSystem();
    std::vector<WindowInfo> appeared;
    std::vector<WindowRef> gone;
    const auto onAppeared = windows->onWindowAppeared([&](const WindowInfo& info) { appeared.push_back(info); });
    const auto onGone = windows->onWindowGone([&](WindowRef window) { gone.push_back(window); });

    server.sendEvent("openwindow>>55d0c2c00020,1,org.gnome.Nautilus,Delete files?");
    server.sendEvent("openwindow>>55d0c2b00010,1,org.mozilla.firefox,Mozilla Firefox");
    ASSERT_TRUE(waitFor([&] { return appeared.size() == 2; }));
    EXPECT_EQ(appeared[0], (WindowInfo{WindowRef{0x55d0c2c00020}, "org.gnome.Nautilus", "Delete files?", false}));
    EXPECT_EQ(appeared[1], (WindowInfo{WindowRef{0x55d0c2b00010}, "org.mozilla.firefox", "Mozilla Firefox", true}));
    EXPECT_EQ(server.requests(), (std::vector<std::string>{kBorder, kClients, kClients}));

    // The dialog is still no window for rules and layouts, most recently focused windows first, and the
    // scratchpad's window is left out.
    const std::vector<WindowInfo> listed = windows->windows();
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[3].window, WindowRef{0x55d0c2e00040});
    EXPECT_EQ(listed[0].window, WindowRef{kFoot});
    EXPECT_EQ(listed[1], appeared[0]);
    EXPECT_EQ(listed[2], appeared[1]);

    server.sendEvent("closewindow>>55d0c2c00020");
    ASSERT_TRUE(waitFor([&] { return !gone.empty(); }));
    EXPECT_EQ(gone, std::vector<WindowRef>{WindowRef{0x55d0c2c00020}});
}

TEST_F(HyprlandBackend, TheBorderIsReadAgainAfterAConfigReload) {
    server.replySequence(kBorder, {borderReply(0), borderReply(3)});
    server.reply(kClients, "[" + hyprlandData("activewindow-floating.json") + "]");
    const auto windows = windowSystem();
    EXPECT_EQ(windows->frame(WindowRef{kFoot}), (Frame{300, 200, 800, 600}));
    server.sendEvent("configreloaded>>");
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= 3; }));
    EXPECT_EQ(windows->frame(WindowRef{kFoot}), (Frame{297, 197, 806, 606}));
}

// The key tap under the real shortcut listener.
class HyprlandKeys : public HyprlandBackend {
protected:
    void start(const std::vector<ShortcutBinding>& bindings) {
        manager = std::make_unique<HotKeyManager>(
            [this](const ShortcutBinding& b) { fired.push_back(b.keys); },
            hyprlandKeyTapFactory(requests, *events, [this](const std::string& line) { log.push_back(line); }), loop,
            [this](std::string_view line) { log.emplace_back(line); });
        manager->registerAll(bindings);
    }

    std::vector<std::string> fired;
    std::unique_ptr<HotKeyManager> manager;
};

const std::string kUnbindAll = "eval if qorl_binds then for _, bind in pairs(qorl_binds) do bind:remove() end end; "
                               "qorl_binds = {}";

std::string bind(const std::string& keys) {
    return "eval qorl_binds = qorl_binds or {}; qorl_binds[\"" + keys + "\"] = hl.bind(\"" + keys +
           "\", hl.dsp.event(\"qorl " + keys + "\"))";
}

std::string unbind(const std::string& keys) {
    const std::string entry = "qorl_binds[\"" + keys + "\"]";
    return "eval if qorl_binds and " + entry + " then " + entry + ":remove(); " + entry + " = nil end";
}

TEST_F(HyprlandKeys, BindsEachShortcutAfterRemovingWhatACrashedRunLeftAndHearsItsPresses) {
    start({{"ctrl+cmd+left", Action::half(Action::Side::left)}, {"alt+shift+,", Action::half(Action::Side::right)}});
    EXPECT_EQ(server.requests(), (std::vector<std::string>{kUnbindAll, bind("ALT + SHIFT + comma"),
                                                           bind("SUPER + CTRL + Left")}));
    server.sendEvent("custom>>qorl SUPER + CTRL + Left");
    server.sendEvent("custom>>qorl SUPER + CTRL + Right");
    server.sendEvent("custom>>someone else's event");
    server.sendEvent("activewindowv2>>55d0c2a3b4e0");
    server.sendEvent("custom>>qorl ALT + SHIFT + comma");
    ASSERT_TRUE(waitFor([&] { return fired.size() == 2; }));
    loop.runOnce(50ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"ctrl+cmd+left", "alt+shift+,"}));

    // A shortcut taken away is unbound through its own bind object; the others are left alone.
    server.clearRequests();
    manager->registerAll({{"ctrl+cmd+left", Action::half(Action::Side::left)}});
    EXPECT_EQ(server.requests(), std::vector<std::string>{unbind("ALT + SHIFT + comma")});

    // Quitting removes every bind this run made, and none of anyone else's.
    server.clearRequests();
    manager.reset();
    EXPECT_EQ(server.requests(), std::vector<std::string>{kUnbindAll});
}

TEST_F(HyprlandKeys, AConfigReloadRemovedTheBindsSoTheyAreMadeAgain) {
    start({{"ctrl+cmd+up", Action::fullscreen()}});
    server.clearRequests();
    server.sendEvent("configreloaded>>");
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
    EXPECT_EQ(server.requests(), std::vector<std::string>{bind("SUPER + CTRL + Up")});
}

TEST_F(HyprlandKeys, ABindHyprlandRefusesIsUnavailableAndTakenOnALaterTry) {
    server.replySequence(bind("SUPER + CTRL + Left"), {"error: ?:?: hl.bind: failed to create bind: no", "ok"});
    start({{"ctrl+cmd+left", Action::half(Action::Side::left)}});
    EXPECT_EQ(manager->unavailableShortcuts(), std::vector<std::string>{"ctrl+cmd+left"});
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "qorl: Hyprland did not bind SUPER + CTRL + Left: error: ?:?: hl.bind: failed to create bind: no\n");
    const auto deadline = std::chrono::steady_clock::now() + HotKeyManager::unavailableRetryInterval + 2s;
    while (log.back().find("took the shortcut") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        loop.runOnce(100ms);
    }
    EXPECT_EQ(log.back(), "qorl: took the shortcut 'ctrl+cmd+left' now that no other program uses it\n");
}

TEST_F(HyprlandKeys, AHyprlandWithoutItsLuaConfigTakesNoBinds) {
    server.reply(kUnbindAll, "eval is only supported with the lua config manager");
    start({{"ctrl+cmd+left", Action::half(Action::Side::left)}});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "qorl: Hyprland does not take key bindings from Quoril (eval is only supported with the lua "
                      "config manager): it needs Hyprland 0.55 or later with its Lua config.\n");
    EXPECT_EQ(server.requests(), std::vector<std::string>{kUnbindAll});
}

TEST_F(HyprlandKeys, AKeyPressMovesTheFocusedWindowThroughOneRequest) {
    server.reply(kBorder, borderReply(2));
    server.reply(kMonitors, hyprlandData("monitors-two-one-scaled.json"));
    const nlohmann::json before = data("activewindow-floating.json");
    server.replySequence(kActive, {before.dump(4), movedTo(before, {2, 32, 1276, 1406})});
    const auto windows = windowSystem();
    ActionDispatcher dispatcher(*windows);
    manager = std::make_unique<HotKeyManager>([&](const ShortcutBinding& b) { dispatcher.handle(b); },
                                              hyprlandKeyTapFactory(requests, *events, {}), loop,
                                              [this](std::string_view line) { log.emplace_back(line); });
    manager->registerAll({{"ctrl+cmd+left", Action::half(Action::Side::left)}});
    server.clearRequests();

    server.sendEvent("custom>>qorl SUPER + CTRL + Left");
    ASSERT_TRUE(waitFor([&] { return !windows->moveUnanswered() && server.requests().size() >= 4; }));
    const std::vector<std::string> sent = server.requests();
    const std::string move = "eval hl.dispatch(hl.dsp.window.resize({x = 1276, y = 1406, " + kWindow + "})); "
                             "hl.dispatch(hl.dsp.window.move({x = 2, y = 32, " + kWindow + "}));";
    // The monitors and the focused window read once each, the move, the read-back.
    EXPECT_EQ(sent, (std::vector<std::string>{kMonitors, kActive, move, kActive}));
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(HyprlandKeys, TheTapIsLostWhenHyprlandsEventSocketCloses) {
    start({{"ctrl+cmd+left", Action::half(Action::Side::left)}});
    server.end();
    ASSERT_TRUE(waitFor([&] { return log.size() == 1; }));
    EXPECT_EQ(log[0], "qorl: Hyprland's event socket is closed, so no shortcut is bound: Hyprland closed its event "
                      "socket. Start qorl-tray again with Hyprland running.\n");
}

// The desktop as the program starts it, with XDG_RUNTIME_DIR pointing at the stand-in's folder.
class HyprlandStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", server.runtimeFolder().c_str(), 1);
        server.reply(kBorder, borderReply(0));
    }
    void TearDown() override {
        if (oldRuntime) {
            ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::unique_ptr<Desktop> start() {
        DesktopEvents desktopEvents;
        desktopEvents.ended = [this](int status) { endedWith = status; };
        return startHyprlandDesktop(
            DesktopContext{loop, [this](const std::string& line) { log.push_back(line); }, desktopEvents},
            server.signature());
    }

    qorl::testing::FakeHyprland server;
    std::optional<std::string> oldRuntime;
    PollRunLoop loop;
    std::vector<std::string> log;
    std::optional<int> endedWith;
};

using testing::NoClaims;

TEST_F(HyprlandStart, AHyprlandOlderThanTheLuaConfigGetsOneLineSayingWhatIsNeeded) {
    server.reply(std::string(versionRequest), hyprlandData("version-0.54.json"));
    const auto desktop = start();
    EXPECT_EQ(desktop->windowSystem(), nullptr);
    EXPECT_EQ(desktop->description(), "");
    NoClaims client;
    const auto tap = desktop->keyTaps()(client);
    ASSERT_FALSE(tap);
    EXPECT_EQ(tap.error(), "Hyprland 0.54.3 is too old for Quoril, which needs Hyprland 0.55.0 or later (its Lua "
                           "config binds keys and moves windows for other programs).");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(server.requests(), std::vector<std::string>{std::string(versionRequest)});
}

TEST_F(HyprlandStart, HyprlandEndingEndsTheProgramWithItsLine) {
    server.reply(std::string(versionRequest), hyprlandData("version-0.57.json"));
    const auto desktop = start();
    ASSERT_NE(desktop->windowSystem(), nullptr);
    EXPECT_EQ(desktop->description(), "qorl: working with Hyprland 0.57.0 through its sockets in " +
                                          (server.runtimeFolder() / "hypr" / server.signature()).string() + "\n");
    ASSERT_TRUE(server.waitForEventClients(1, 2s));
    server.end();
    ASSERT_TRUE(qorl::testing::runLoopUntil(loop, [&] { return endedWith.has_value(); }, 2s));
    EXPECT_EQ(*endedWith, 0);
    EXPECT_EQ(log, std::vector<std::string>{"qorl: Hyprland has ended; quitting\n"});
}

}  // namespace
}  // namespace qorl::hyprland
