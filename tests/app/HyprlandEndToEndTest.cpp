// The whole program against a stand-in for Hyprland's sockets, started as a user starts it (`qorl`): it binds the
// config's keys, a press's event moves the focused window, a new window of a ruled app is placed, and SIGTERM
// removes every bind. Hyprland cannot run on these machines; its replies are the tests' data.
#include "tests/platform/XServer.hpp"
#include "tests/platform/hyprland/FakeHyprland.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qorl {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFoot = "0x55d0c2a3b4e0";
constexpr const char* kTerm = "0x55d0c2f00050";

nlohmann::json window(const char* address, const char* appClass, int x, int y, int width, int height, int focus) {
    nlohmann::json w = nlohmann::json::parse(testing::hyprlandData("activewindow-floating.json"));
    w["address"] = address;
    w["class"] = appClass;
    w["initialClass"] = appClass;
    w["at"] = {x, y};
    w["size"] = {width, height};
    w["focusHistoryID"] = focus;
    return w;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

class HyprlandEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // One monitor, 2560 × 1440 with a bar of 30 at the top.
        nlohmann::json monitors = nlohmann::json::array();
        for (const auto& m : nlohmann::json::parse(testing::hyprlandData("monitors-two-one-scaled.json"))) {
            if (m.value("name", "") == "DP-1") monitors.push_back(m);
        }
        clients_ = nlohmann::json::array({window(kFoot, "foot", 300, 200, 800, 600, 0)});
        server.setHandler([this, monitors](const std::string& request) -> std::optional<std::string> {
            std::lock_guard lock(mutex_);
            if (request == "j/version") return testing::hyprlandData("version-0.57.json");
            if (request.starts_with("j/getoption")) return R"({"option": "general:border_size", "int": 0, "set": true})";
            if (request == "j/monitors") return monitors.dump();
            if (request == "j/clients") return clients_.dump();
            if (request == "j/activewindow") return clients_[0].dump();
            return std::nullopt;
        });
        home_ = server.runtimeFolder() / "home";
        std::filesystem::create_directories(home_ / ".config/qorl");
        std::ofstream(home_ / ".config/qorl/config.json") << R"({
          "shortcuts": [{"keys": "ctrl+cmd+left", "action": {"type": "half", "side": "left"}}],
          "apps": [{"app": "org.quoril.Term", "action": {"type": "half", "side": "right"}}]})";
        qorl_ = testing::ChildProcess(
            {QORL_PROGRAM},
            {"HOME=" + home_.string(), "XDG_RUNTIME_DIR=" + server.runtimeFolder().string(),
             "HYPRLAND_INSTANCE_SIGNATURE=" + server.signature(), "WAYLAND_DISPLAY=wayland-1",
             "QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"},
            (home_ / "qorl.log").string());
    }

    std::string said() const {
        std::ifstream in(home_ / "qorl.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The first request that holds every one of `parts`, waiting for it.
    std::optional<std::string> requestWith(const std::vector<std::string>& parts) {
        std::optional<std::string> found;
        eventually([&] {
            for (const std::string& request : server.requests()) {
                bool all = true;
                for (const std::string& part : parts) all = all && request.find(part) != std::string::npos;
                if (all) found = request;
            }
            return found.has_value();
        });
        return found;
    }

    testing::FakeHyprland server;
    std::mutex mutex_;
    nlohmann::json clients_;
    std::filesystem::path home_;
    testing::ChildProcess qorl_;
};

TEST_F(HyprlandEndToEnd, KeysAreBoundAPressMovesTheWindowARuledWindowIsPlacedAndTheEndRemovesTheBinds) {
    const auto bind = requestWith({"hl.bind(", "hl.dsp.event("});
    ASSERT_TRUE(bind) << "no bind; the program said:\n" << said();
    // The event the bind makes Hyprland send, as the bind names it.
    const std::size_t from = bind->find("hl.dsp.event(\"") + 14;
    const std::string event = bind->substr(from, bind->find('"', from) - from);
    ASSERT_TRUE(server.waitForEventClients(1, 10s));

    server.clearRequests();
    server.sendEvent("custom>>" + event);
    const auto move = requestWith({std::string("address:") + kFoot, "resize({x = 1280, y = 1410", "move({x = 0, y = 30"});
    EXPECT_TRUE(move) << "no move to the left half; sent:\n"
                      << ::testing::PrintToString(server.requests()) << "\nthe program said:\n" << said();

    {
        std::lock_guard lock(mutex_);
        // Tiled, as Hyprland maps a window it does not float (a floating one at its mapping is a dialog's kind).
        clients_.push_back(window(kTerm, "org.quoril.Term", 900, 400, 600, 400, 1));
        clients_.back()["floating"] = false;
    }
    server.clearRequests();
    server.sendEvent(std::string("openwindow>>") + (kTerm + 2) + ",1,org.quoril.Term,term");
    const auto placed = requestWith({std::string("address:") + kTerm, "resize({x = 1280, y = 1410", "move({x = 1280, y = 30"});
    EXPECT_TRUE(placed) << "the ruled window was not placed; sent:\n"
                        << ::testing::PrintToString(server.requests()) << "\nthe program said:\n" << said();

    server.clearRequests();
    ASSERT_EQ(::kill(qorl_.pid(), SIGTERM), 0);
    EXPECT_EQ(qorl_.waitForExit(10s), 0) << said();
    EXPECT_TRUE(requestWith({"remove()"})) << "the binds were not removed; sent:\n"
                                            << ::testing::PrintToString(server.requests());
}

}  // namespace
}  // namespace qorl
