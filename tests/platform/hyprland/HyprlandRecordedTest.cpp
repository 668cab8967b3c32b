// The Hyprland backend against what a real Hyprland 0.57 said (data/recorded/): its replies read, each kind of
// move sent byte for byte as Hyprland carried it out, the binds, and the recorded event stream to the presses.
#include "actions/WholePixels.hpp"
#include "common/TextElision.hpp"
#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/hyprland/HyprlandCommands.hpp"
#include "platform/hyprland/HyprlandEvents.hpp"
#include "platform/hyprland/HyprlandKeyTap.hpp"
#include "platform/hyprland/HyprlandReplies.hpp"
#include "platform/hyprland/HyprlandRequest.hpp"
#include "platform/hyprland/HyprlandWindowSystem.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/hyprland/FakeHyprland.hpp"
#include "tests/platform/hyprland/RecordedHyprland.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::hyprland {
namespace {

using namespace std::chrono_literals;
using qorl::testing::recordedExchange;

nlohmann::json recordedReply(const char* label) { return nlohmann::json::parse(recordedExchange(label).reply); }

// The foot window of the session, as its first read showed it.
std::uint64_t footAddress() { return clientFrom(recordedReply("activewindow-foot"))->address; }

TEST(HyprlandRecordedReplies, ReadAsTheBackendReadsThem) {
    EXPECT_EQ(versionFrom(recordedReply("version")), (Version{0, 57, 0}));
    EXPECT_EQ(intOptionFrom(recordedReply("border-size")), 2);
    EXPECT_EQ(clientFrom(recordedReply("activewindow-none")), std::nullopt);
    EXPECT_TRUE(clientsInFocusOrder(recordedReply("clients-none")).empty());

    const std::vector<Monitor> monitors = monitorsFrom(recordedReply("monitors"));
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].id, 0);
    EXPECT_EQ(monitors[0].name, "Virtual-1");
    EXPECT_EQ(monitors[0].screen, (Screen{{0, 0, 1280, 800}, {0, 0, 1280, 800}}));
    EXPECT_EQ(monitors[1].id, 1);
    EXPECT_EQ(monitors[1].name, "QORL-2");
    EXPECT_EQ(monitors[1].screen, (Screen{{1280, 0, 1280, 800}, {1280, 0, 1280, 800}}));

    // A tiled window fills the monitor inside its border of 2.
    const std::vector<Client> clients = clientsInFocusOrder(recordedReply("clients"));
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].address, footAddress());
    EXPECT_EQ(clients[0].box, (Frame{2, 2, 1276, 796}));
    EXPECT_FALSE(clients[0].floating);
    EXPECT_EQ(clients[0].appId, "foot");
    EXPECT_EQ(clients[0].monitor, 0);
    EXPECT_EQ(clients[0].focusHistoryId, 0);

    EXPECT_EQ(clientFrom(recordedReply("activewindow-fullscreen"))->fullscreen, 2);
    EXPECT_EQ(clientFrom(recordedReply("activewindow-maximized"))->fullscreen, 1);
    EXPECT_EQ(clientFrom(recordedReply("activewindow-onto-second"))->monitor, 1);
    // Moved by coordinates alone onto the second monitor, the window still belongs to the first.
    EXPECT_EQ(clientFrom(recordedReply("activewindow-coordinates-only"))->monitor, 0);
}

struct RecordedMove {
    const char* name;
    const char* before;  // the read of the window before the move
    Frame asked;         // the outer frame
    const char* move;    // the move and the read after it are "move-<move>" and "activewindow-<move>"
};

class HyprlandRecordedMoves : public ::testing::TestWithParam<RecordedMove> {
protected:
    void SetUp() override {
        auto connected = HyprlandEvents::connect(server.eventSocket(), loop);
        ASSERT_TRUE(connected) << connected.error();
        events = std::move(connected).value();
    }

    qorl::testing::FakeHyprland server;
    PollRunLoop loop;
    HyprlandRequestSocket requests{server.requestSocket()};
    std::unique_ptr<HyprlandEvents> events;
};

TEST_P(HyprlandRecordedMoves, SendsWhatHyprlandCarriedOutAndReadsTheWindowBackWhereAsked) {
    const RecordedMove& c = GetParam();
    const auto move = recordedExchange(std::string("move-") + c.move);
    server.reply(std::string(borderSizeRequest), recordedExchange("border-size").reply);
    server.reply(std::string(monitorsRequest), recordedExchange("monitors").reply);
    server.replySequence(std::string(activeWindowRequest),
                         {recordedExchange(c.before).reply, recordedExchange(std::string("activewindow-") + c.move).reply});
    server.reply(move.request, move.reply);
    HyprlandWindowSystem windows(requests, *events, loop, {});
    std::optional<std::optional<Frame>> answered;
    {
        ActionScope action(windows);
        ASSERT_EQ(windows.screens().size(), 2u);
        const auto focused = windows.focusedWindow();
        ASSERT_EQ(focused, WindowRef{footAddress()});
        windows.setFrame(*focused, c.asked, [&](std::optional<Frame> taken) { answered = taken; });
    }
    const std::vector<std::string> sent = server.requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3], move.request);
    // Hyprland showed the box asked for right after it replied.
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, WholePixels::snapped(c.asked));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HyprlandRecordedMoves,
    ::testing::Values(RecordedMove{"TiledIsFloatedFirst", "activewindow-foot", {0, 0, 640, 800}, "tiled"},
                      RecordedMove{"Floating", "activewindow-tiled", {640, 0, 640, 400}, "floating"},
                      RecordedMove{"FullscreenLeftAndFloated", "activewindow-fullscreen", {0, 400, 640, 400},
                                   "from-fullscreen"},
                      RecordedMove{"MaximizedLeft", "activewindow-maximized", {0, 0, 640, 400}, "from-maximized"},
                      RecordedMove{"OntoTheOtherMonitorByName", "activewindow-from-maximized", {1280, 0, 640, 800},
                                   "onto-second"},
                      RecordedMove{"BackOntoTheFirst", "activewindow-onto-second", {0, 0, 640, 800},
                                   "back-onto-first"},
                      // Drawn on the second monitor but still the first's: no monitor move back.
                      RecordedMove{"OnItsOwnMonitorWhereverItIsDrawn", "activewindow-coordinates-only",
                                   {0, 0, 640, 800}, "back-after-coordinates"}),
    [](const ::testing::TestParamInfo<RecordedMove>& info) { return std::string(info.param.name); });

class HyprlandRecordedKeys : public HyprlandRecordedMoves {
protected:
    void start(const std::vector<ShortcutBinding>& bindings) {
        manager = std::make_unique<HotKeyManager>(
            [this](const ShortcutBinding& b) { fired.push_back(b.keys); },
            hyprlandKeyTapFactory(requests, *events, [this](const std::string& line) { log.push_back(line); }), loop,
            [this](std::string_view line) { log.emplace_back(line); });
        manager->registerAll(bindings);
    }

    std::vector<std::string> fired;
    std::vector<std::string> log;
    std::unique_ptr<HotKeyManager> manager;
};

TEST_F(HyprlandRecordedKeys, BindsAsHyprlandTookThemAndTheRecordedPressesFireTheirShortcuts) {
    ASSERT_TRUE(server.waitForEventClients(1, 2s));
    const char* labels[] = {"unbind-all-first", "bind-SUPER-ALT-comma", "bind-SUPER-CTRL-Left",
                            "bind-SUPER-CTRL-Right", "unbind-right", "unbind-all"};
    std::vector<std::string> recorded;
    for (const char* label : labels) {
        const auto exchange = recordedExchange(label);
        EXPECT_EQ(exchange.reply, "ok") << label;
        server.reply(exchange.request, exchange.reply);
        recorded.push_back(exchange.request);
    }
    start({{"ctrl+cmd+left", Action::half(Action::Side::left)},
           {"alt+cmd+,", Action::half(Action::Side::right)},
           {"ctrl+cmd+right", Action::fullscreen()}});
    EXPECT_EQ(server.requests(), (std::vector<std::string>{recorded[0], recorded[1], recorded[2], recorded[3]}));
    EXPECT_TRUE(manager->unavailableShortcuts().empty());

    // The whole event stream of the session: its presses, the user's own bind's event and every other line.
    server.sendRaw(qorl::testing::recordedEvents());
    ASSERT_TRUE(qorl::testing::runLoopUntil(loop, [&] { return fired.size() >= 3; }, 2s));
    loop.runOnce(50ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"ctrl+cmd+left", "alt+cmd+,", "ctrl+cmd+right"}));

    server.clearRequests();
    manager->registerAll({{"ctrl+cmd+left", Action::half(Action::Side::left)},
                          {"alt+cmd+,", Action::half(Action::Side::right)}});
    EXPECT_EQ(server.requests(), std::vector<std::string>{recorded[4]});
    server.clearRequests();
    manager.reset();
    EXPECT_EQ(server.requests(), std::vector<std::string>{recorded[5]});
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(HyprlandRecordedKeys, ARefusedBindIsLoggedWithHyprlandsRecordedWords) {
    const std::string refusal = recordedExchange("bind-unknown-key").reply;
    ASSERT_TRUE(refusal.starts_with("error: ")) << refusal;
    server.reply(recordedExchange("unbind-all-first").request, "ok");
    server.reply(bindRequest("SUPER + CTRL + Left"), refusal);
    start({{"ctrl+cmd+left", Action::half(Action::Side::left)}});
    EXPECT_EQ(manager->unavailableShortcuts(), std::vector<std::string>{"ctrl+cmd+left"});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "qorl: Hyprland did not bind SUPER + CTRL + Left: " + unicode::logQuote(refusal) + "\n");
}

TEST_F(HyprlandRecordedKeys, TheRecordedWindowAppearsAndGoesFromTheEventStream) {
    ASSERT_TRUE(server.waitForEventClients(1, 2s));
    server.reply(std::string(clientsRequest), recordedExchange("clients").reply);
    HyprlandWindowSystem windows(requests, *events, loop, {});
    std::vector<WindowInfo> appeared;
    std::vector<WindowRef> gone;
    const auto onAppeared = windows.onWindowAppeared([&](const WindowInfo& info) { appeared.push_back(info); });
    const auto onGone = windows.onWindowGone([&](WindowRef window) { gone.push_back(window); });
    server.sendRaw(qorl::testing::recordedEvents());
    ASSERT_TRUE(qorl::testing::runLoopUntil(loop, [&] { return !gone.empty(); }, 2s));
    EXPECT_EQ(appeared, (std::vector<WindowInfo>{{WindowRef{footAddress()}, "foot", "foot", true}}));
    EXPECT_EQ(gone, std::vector<WindowRef>{WindowRef{footAddress()}});
}

}  // namespace
}  // namespace qorl::hyprland
