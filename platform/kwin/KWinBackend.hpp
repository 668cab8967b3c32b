// Quoril on KWin: its script, loaded over the session bus, hands over each press with the active window
// and the screens, and carries out the move; KDE's shortcut service owns the keys.
#pragma once

#include "platform/KeyTap.hpp"
#include "platform/RunLoop.hpp"
#include "platform/kwin/KWinWindowSystem.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorl::kwin {

class ScriptObject;

// The script is loaded under the name "quoril" (a run that crashed left one of that name: it is replaced)
// with the shortcuts the key tap's client claims, loaded again whenever they change, and unloaded when
// the tap goes. Actions that come from elsewhere (the menu, a command) load a one-shot script that reports
// the active window once. Every call to KWin waits a bounded time; KWin leaving the bus and coming back
// is followed, and the shortcuts come back with it.
class KWinBackend {
public:
    using Log = std::function<void(const std::string&)>;

    // `windows` and `runLoop` must outlive this object; the scripts are written into `scriptFolder`.
    KWinBackend(KWinWindowSystem& windows, RunLoop& runLoop, std::filesystem::path scriptFolder, Log log);
    ~KWinBackend();
    KWinBackend(const KWinBackend&) = delete;
    KWinBackend& operator=(const KWinBackend&) = delete;

    // Serves the object the script reports to; false when it cannot (the key taps then say why).
    bool start();

    // The key tap: the script with the client's shortcuts. One tap at a time.
    KeyTapFactory keyTaps();

    // Runs `act` while the active window and the screens are known: at once during a press, else once
    // a one-shot script has reported them (dropped, with a line written, if it does not within a bound).
    void withActiveWindow(std::function<void()> act);

    // The script's reports, from the bus object.
    QString pressed(const QString& name, const QString& context);
    void placed(const QString& token, const QString& frame);
    void gone(const QString& id);
    QString appeared(const QString& context);
    void focused(const QString& id);
    void changed(const QString& window);
    void ready(const QString& windows);

private:
    class Tap;
    friend class Tap;

    // The moves for the script to carry out, as its answer to a report.
    static QString movesText(const std::vector<Placement>& placements);
    bool loadScript(const std::string& name, const std::string& text);
    void unloadScript(const std::string& name);
    void loadMainScript();
    void checkShortcutsTaken();
    // Tells KDE's shortcut service to forget the program's actions that the script no longer has (all of
    // them without a tap), so that their keys are free for every other program again.
    void releaseUnboundShortcuts();
    void kwinAppeared();
    void kwinLeft();

    KWinWindowSystem& windows_;
    RunLoop& runLoop_;
    std::filesystem::path scriptFolder_;
    Log log_;
    std::unique_ptr<ScriptObject> object_;
    std::unique_ptr<QObject> watcher_;
    Tap* tap_ = nullptr;
    bool inPress_ = false;
    bool readyLogged_ = false;
    std::unique_ptr<RunLoopRegistration> readyBound_;
    std::unique_ptr<RunLoopRegistration> scriptingAwaited_;
    // Actions waiting for the one-shot script's report.
    std::deque<std::function<void()>> waiting_;
    std::unique_ptr<RunLoopRegistration> oneShotBound_;
    std::string oneShotName_;
    std::uint64_t oneShots_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace qorl::kwin
