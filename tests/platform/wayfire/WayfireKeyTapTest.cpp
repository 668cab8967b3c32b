// The Wayfire key tap under the shortcut listener: against a scripted peer for what Wayfire says back (the
// command plugin off, a refused binding), and against a real headless Wayfire with keys typed by wtype
// through its bindings: presses reach the listener, claims change by difference, none while suspended, and
// none once the tap goes, while another client's binding of the same keys goes on working.
#include "platform/wayfire/WayfireKeyTap.hpp"

#include "keys/HotKeyManager.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/wayfire/WayfireIpcClient.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/RunLoopWaiting.hpp"
#include "tests/platform/ShortcutList.hpp"
#include "tests/platform/sway/ScriptedPeer.hpp"
#include "tests/platform/wayfire/HeadlessWayfire.hpp"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl::wayfire {
namespace {

using namespace std::chrono_literals;


std::shared_ptr<const WayfireKeymap> usKeymap() {
    auto keymap = WayfireKeymap::make({"evdev", "pc105", "us", "", ""});
    return keymap ? std::make_shared<const WayfireKeymap>(std::move(keymap).value()) : nullptr;
}

class WayfireKeyTapScripted : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = std::make_unique<sway::Peer>(fds[1], FrameLayout{"Wayfire IPC", "", false, nullptr}, 1 << 20);
        auto adopted = WayfireIpcClient::adopt(fds[0], loop);
        ASSERT_TRUE(adopted) << adopted.error();
        client = std::move(adopted).value();
        keymap = usKeymap();
        ASSERT_TRUE(keymap);
    }

    void startListener(std::initializer_list<const char*> keys) {
        manager = std::make_unique<HotKeyManager>(
            [](const ShortcutBinding&) {},
            wayfireKeyTapFactory(*client, keymap, [this](const std::string& line) { log.push_back(line); }), loop,
            [this](std::string_view line) { log.emplace_back(line); });
        manager->registerAll(testing::shortcutsFor(keys));
    }

    // The methods the tap called, in order.
    std::vector<std::string> methodsCalled(std::size_t count) {
        std::vector<std::string> methods;
        for (std::size_t i = 0; i < count; ++i) {
            const auto message = nlohmann::json::parse(peer->receive().payload);
            methods.push_back(message["method"].get<std::string>() + " " + message["data"].dump());
        }
        return methods;
    }

    PollRunLoop loop;
    std::unique_ptr<sway::Peer> peer;
    std::unique_ptr<WayfireIpcClient> client;
    std::shared_ptr<const WayfireKeymap> keymap;
    std::vector<std::string> log;
    std::unique_ptr<HotKeyManager> manager;
};

TEST_F(WayfireKeyTapScripted, TheCommandPluginOffMakesNoTapAndSaysWhatToPutInWayfireIni) {
    peer->send(0, R"({"error":"No such method found!","method":"command/unregister-binding"})");
    startListener({"ctrl+cmd+left"});
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("command plugin is off"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("wayfire.ini"), std::string::npos) << log[0];
}

TEST_F(WayfireKeyTapScripted, ARefusedBindingIsUnavailableAndTheOthersAreBound) {
    peer->send(0, R"({"result":"ok"})");
    peer->send(0, R"({"result":"ok","binding-id":11})");
    peer->send(0, R"({"error":"Invalid binding!"})");
    peer->send(0, R"({"result":"ok"})");  // the unregistering when the tap goes
    startListener({"ctrl+cmd+left", "alt+,"});
    EXPECT_EQ(methodsCalled(3), (std::vector<std::string>{
                                    R"(command/unregister-binding {"binding-id":0})",
                                    R"(command/register-binding {"binding":"<alt> KEY_COMMA"})",
                                    R"(command/register-binding {"binding":"<super> <ctrl> KEY_LEFT"})"}));
    EXPECT_EQ(manager->unavailableShortcuts(), std::vector<std::string>{"ctrl+cmd+left"});
}

class WayfireKeyTapLive : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        wayfire = testing::HeadlessWayfire::start("ipc ipc-rules command", "", 1, whyNot);
        if (!wayfire) GTEST_SKIP() << whyNot;
        for (auto* connection : {&client, &watcher}) {
            auto connected = WayfireIpcClient::connect(wayfire->socketPath().string(), loop);
            ASSERT_TRUE(connected) << connected.error();
            *connection = std::move(connected).value();
        }
        // A window for the typed keys to go to.
        if (!wayfire->startClient(testing::footWindow(), whyNot)) GTEST_SKIP() << whyNot << " (Debian package foot)";
        ASSERT_TRUE(eventually([&] {
            const auto focused = client->call("window-rules/get-focused-view");
            return focused && focused->contains("info") && !(*focused)["info"].is_null();
        }));
        // The watcher's own bindings: the end of each typing, and the same keys as one of the program's.
        marker = bind("<ctrl> <shift> KEY_F12");
        usersRight = bind("<super> KEY_RIGHT");
        watched = watcher->onEvent([this](const nlohmann::json& event) {
            if (event.value("event", "") != "command-binding") return;
            const auto id = event.value("binding-id", std::uint64_t{0});
            if (id == marker) marked = true;
            if (id == usersRight) ++usersRan;
        });
        keymap = usKeymap();
        ASSERT_TRUE(keymap);
    }

    void TearDown() override {
        manager.reset();
        watched.reset();
        client.reset();
        watcher.reset();
        wayfire.reset();
    }

    std::uint64_t bind(const std::string& keys) {
        const auto made = watcher->call("command/register-binding", {{"binding", keys}});
        EXPECT_TRUE(made) << made.error().sentence;
        return made ? (*made)["binding-id"].get<std::uint64_t>() : 0;
    }

    void startListener(std::initializer_list<const char*> keys) {
        manager = std::make_unique<HotKeyManager>(
            [this](const ShortcutBinding& b) { fired.push_back(b.keys); },
            wayfireKeyTapFactory(*client, keymap, [this](const std::string& line) { log.push_back(line); }), loop,
            [this](std::string_view line) { log.emplace_back(line); });
        manager->registerAll(testing::shortcutsFor(keys));
    }

    bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        return testing::runLoopUntil(loop, done, timeout);
    }

    // Types the key with the modifiers held, then the end-of-typing marker, and runs the loop until the
    // marker's event: Wayfire handles keys in order, so what the key fired has come.
    void type(const std::vector<std::string>& modifiers, const std::string& keysym, std::uint32_t code) {
        std::string whyNot;
        ASSERT_TRUE(wayfire->press(modifiers, keysym, code, whyNot)) << whyNot;
        ASSERT_TRUE(wayfire->press({"ctrl", "shift"}, "F12", KEY_F12, whyNot)) << whyNot;
        ASSERT_TRUE(eventually([&] { return marked; })) << "wtype's keys never reached Wayfire";
        marked = false;
    }

    std::vector<std::string> firedBy(const std::vector<std::string>& modifiers, const std::string& keysym,
                                     std::uint32_t code) {
        fired.clear();
        type(modifiers, keysym, code);
        return fired;
    }

    PollRunLoop loop;
    std::unique_ptr<testing::HeadlessWayfire> wayfire;
    std::unique_ptr<WayfireIpcClient> client;
    std::unique_ptr<WayfireIpcClient> watcher;
    std::unique_ptr<Subscription> watched;
    std::shared_ptr<const WayfireKeymap> keymap;
    std::uint64_t marker = 0, usersRight = 0;
    bool marked = false;
    int usersRan = 0;
    std::vector<std::string> fired;
    std::vector<std::string> log;
    std::unique_ptr<HotKeyManager> manager;
};

TEST_F(WayfireKeyTapLive, KeyPressesThroughWayfiresBindingsRunTheirShortcuts) {
    startListener({"ctrl+cmd+left", "alt+,", "ctrl+shift+u", "ctrl+alt+shift+cmd+k"});
    using Keys = std::vector<std::string>;
    EXPECT_EQ(firedBy({"logo", "ctrl"}, "Left", KEY_LEFT), Keys{"ctrl+cmd+left"});
    EXPECT_EQ(firedBy({"alt"}, "comma", KEY_COMMA), Keys{"alt+,"});
    EXPECT_EQ(firedBy({"ctrl", "shift"}, "u", KEY_U), Keys{"ctrl+shift+u"});
    EXPECT_EQ(firedBy({"logo", "alt", "ctrl", "shift"}, "k", KEY_K), Keys{"ctrl+alt+shift+cmd+k"});
    // Another modifier is another shortcut, which nobody took.
    EXPECT_EQ(firedBy({"logo", "shift"}, "Left", KEY_LEFT), Keys{});
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(WayfireKeyTapLive, ReloadingSuspendingAndQuittingChangeWhatWayfireBinds) {
    using Keys = std::vector<std::string>;
    startListener({"cmd+left"});
    EXPECT_EQ(firedBy({"logo"}, "Left", KEY_LEFT), Keys{"cmd+left"});

    manager->registerAll(testing::shortcutsFor({"cmd+right"}));
    EXPECT_EQ(firedBy({"logo"}, "Left", KEY_LEFT), Keys{});
    EXPECT_EQ(firedBy({"logo"}, "Right", KEY_RIGHT), Keys{"cmd+right"});

    manager->setSuspended(true);
    EXPECT_EQ(firedBy({"logo"}, "Right", KEY_RIGHT), Keys{});
    manager->setSuspended(false);
    EXPECT_EQ(firedBy({"logo"}, "Right", KEY_RIGHT), Keys{"cmd+right"});

    // The watcher's binding of the same keys fired every time, and goes on once the program's is gone.
    const int before = usersRan;
    manager.reset();
    EXPECT_EQ(firedBy({"logo"}, "Right", KEY_RIGHT), Keys{});
    EXPECT_EQ(usersRan, before + 1);
    EXPECT_GE(before, 3);
}

}  // namespace
}  // namespace qorl::wayfire
