// qorl_window_probe: the window system of KWin or GNOME Shell as the program has it, in a process of the
// desktop's session, for tests that cannot reach the session's bus themselves.
//   qorl_window_probe kwin|gnome SCRIPT_FOLDER [APP_ID X Y WIDTH HEIGHT]
// Writes one line for every window that appears ("appeared {json}") and for every change of the list of
// windows ("windows [json]"); a window of APP_ID is put on the frame as it appears ("placed {json}").
#include "app/QtRunLoop.hpp"
#include "platform/KeyTap.hpp"
#include "platform/gnome/GnomeShell.hpp"
#include "platform/gnome/GnomeWindowSystem.hpp"
#include "platform/kwin/KWinBackend.hpp"
#include "platform/kwin/KWinWindowSystem.hpp"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDBusConnection>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

void say(const std::string& line) { std::cout << line << std::endl; }

nlohmann::json described(const qorl::WindowInfo& info) {
    return {{"ref", info.window.id}, {"appId", info.appId}, {"title", info.title}, {"placeable", info.placeable}};
}

// A listener that claims no shortcut: KWin's script is loaded for the windows alone.
class NoShortcuts final : public qorl::KeyTapClient {
public:
    std::optional<std::string_view> claimedBy(const qorl::KeyEvent&) const override { return std::nullopt; }
    std::vector<qorl::ClaimedShortcut> claimedShortcuts() const override { return {}; }
    qorl::KeyDisposition handle(qorl::KeyTapEventType, const qorl::KeyEvent&) override { return qorl::KeyDisposition::pass; }
    void shortcutUnavailable(std::string_view) override {}
    void shortcutAvailable(std::string_view) override {}
    void tapLost(const std::string& why) override { say("lost " + why); }
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 8) {
        std::cerr << "usage: qorl_window_probe kwin|gnome SCRIPT_FOLDER [APP_ID X Y WIDTH HEIGHT]\n";
        return 2;
    }
    const std::string desktop = argv[1];
    std::optional<std::pair<std::string, qorl::Frame>> rule;
    if (argc == 8) {
        rule.emplace(argv[3], qorl::Frame{std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]), std::atof(argv[7])});
    }
    qorl::QtRunLoop loop;
    const auto log = [](const std::string& line) { say("log " + line); };

    std::unique_ptr<qorl::WindowSystem> windows;
    std::unique_ptr<qorl::kwin::KWinBackend> kwin;
    std::unique_ptr<qorl::gnome::GnomeShell> shell;
    std::unique_ptr<qorl::KeyTap> tap;
    NoShortcuts client;
    if (desktop == "kwin") {
        auto kwinWindows = std::make_unique<qorl::kwin::KWinWindowSystem>(loop);
        kwin = std::make_unique<qorl::kwin::KWinBackend>(*kwinWindows, loop, argv[2], log);
        windows = std::move(kwinWindows);
        if (!kwin->start()) return 1;
        auto made = kwin->keyTaps()(client);
        if (!made) {
            say("log " + made.error());
            return 1;
        }
        tap = std::move(made).value();
    } else {
        // The extension serves the owner of the program's name alone.
        if (!QDBusConnection::sessionBus().registerService(QStringLiteral("org.quoril.Qorl"))) return 1;
        shell = std::make_unique<qorl::gnome::GnomeShell>(log);
        windows = std::make_unique<qorl::gnome::GnomeWindowSystem>(*shell, log);
    }

    const auto appeared = windows->onWindowAppeared([&](const qorl::WindowInfo& info) {
        say("appeared " + described(info).dump());
        if (!rule || info.appId != rule->first) return;
        windows->beginAction();
        windows->setFrame(info.window, rule->second, [](std::optional<qorl::Frame> taken) {
            say("placed " + (taken ? nlohmann::json{{"x", taken->x}, {"y", taken->y}, {"width", taken->width},
                                                    {"height", taken->height}}.dump()
                                   : std::string("null")));
        });
        windows->endAction();
    });
    std::string listed;
    const auto poll = loop.repeatEvery(100ms, [&] {
        nlohmann::json list = nlohmann::json::array();
        for (const qorl::WindowInfo& info : windows->windows()) list.push_back(described(info));
        if (list.dump() == listed) return;
        listed = list.dump();
        say("windows " + listed);
    });
    say("started");
    return QCoreApplication::exec();
}
