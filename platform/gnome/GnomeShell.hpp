// The program's link to its GNOME Shell extension on the session bus: every call bounded in time, the
// extension's presses, and its going and coming back (disabled, enabled, the Shell restarted).
#pragma once

#include "actions/Frame.hpp"
#include "common/Expected.hpp"
#include "platform/CallbackList.hpp"

#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class QDBusServiceWatcher;

namespace qorl::gnome {

class GnomeShell final : public QObject {
    Q_OBJECT

public:
    // The version of the extension's interface this program speaks.
    static constexpr std::uint32_t interfaceVersion = 3;
    // The extension answers at once; the bound keeps a stuck Shell from holding the program.
    static constexpr int callTimeoutMs = 1000;

    using Log = std::function<void(const std::string&)>;

    explicit GnomeShell(Log log);
    ~GnomeShell() override;
    GnomeShell(const GnomeShell&) = delete;
    GnomeShell& operator=(const GnomeShell&) = delete;

    // Nothing when the extension answers with this program's version; else what is wrong and what to do,
    // as a sentence for the log without the program's prefix (the menu's notice says it in short).
    std::optional<std::string> extensionProblem();
    // The focused window and the monitors, as JSON; a sentence when the extension does not answer.
    Expected<std::string, std::string> context();
    // Every window, the most recently used first, as JSON; a sentence when the extension does not answer.
    Expected<std::string, std::string> windows();
    // Asks for the window's frame and returns at once; `answer` gets the frame taken, or nothing when the
    // window is gone or the extension did not answer in time.
    void moveResize(const std::string& id, const Frame& frame, std::function<void(std::optional<Frame>)> answer);
    // Grabs exactly these accelerators; the ones GNOME refused, or a sentence when the extension did not answer.
    Expected<std::vector<std::string>, std::string> setShortcuts(const std::vector<std::string>& accelerators);

    // Shows the menu (JSON) as the extension's indicator in the top bar, or takes it away for ""; returns at
    // once, and a failure is not told: while the extension does not answer its absence is said already, and
    // the menu is sent again when it starts.
    void setMenu(const std::string& json);

    // A grabbed accelerator was pressed, with the context at that moment.
    [[nodiscard]] std::unique_ptr<Subscription> onPressed(std::function<void(std::string, std::string)> pressed) {
        return pressed_.add(std::move(pressed));
    }
    // A window appeared and was drawn, with the context of that window.
    [[nodiscard]] std::unique_ptr<Subscription> onAppeared(std::function<void(std::string)> appeared) {
        return appeared_.add(std::move(appeared));
    }
    // An item of the indicator's menu was chosen, with its id.
    [[nodiscard]] std::unique_ptr<Subscription> onMenuChosen(std::function<void(std::string)> chosen) {
        return menuChosen_.add(std::move(chosen));
    }
    // The extension was disabled or the Shell left the bus: every grab is gone. With the sentence for the
    // log that says which, and when the shortcuts come back.
    [[nodiscard]] std::unique_ptr<Subscription> onLost(std::function<void(std::string)> lost) {
        return lost_.add(std::move(lost));
    }
    // The extension has started (turned on, or with a Shell that started again): it can take grabs now.
    [[nodiscard]] std::unique_ptr<Subscription> onStarted(std::function<void()> started) {
        return started_.add(std::move(started));
    }

    // What the user has to do for the extension to work, in a few words for the tray menu; nothing while it
    // works. As last learnt: by extensionProblem(), or by the extension or the Shell leaving.
    const std::optional<std::string>& notice() const noexcept { return notice_; }

private Q_SLOTS:
    void extensionPressed(const QString& accelerator, const QString& context);
    void extensionAppeared(const QString& context);
    void extensionMenuChosen(const QString& id);
    void extensionStarted();
    void extensionStopped();

private:
    struct Advice {
        std::string line;    // for the log, without the program's prefix
        std::string notice;  // for the menu
    };
    // What tells the user how to get the extension working, when it does not answer: installed into the
    // user's extensions folder first when the Shell knows no extension of that name.
    Advice extensionAdvice();
    // What tells the user that the extension refused this program for serving another copy of it, after
    // installing this one's into the user's extensions folder, which GNOME Shell prefers at its next start.
    Advice anotherCopysAdvice(const class QDBusMessage& refusal);
    // What tells the user that the extension running speaks another version of the interface (the program was
    // updated, the Shell still runs the old one), after installing this one's into the user's extensions folder,
    // which GNOME Shell prefers at its next start; written only when it differs, as this is asked again and again.
    Advice anotherVersionsAdvice(std::uint32_t version);
    // Installs the extension for the running GNOME Shell into `userFolder`.
    Expected<std::monostate, std::string> installForUser(const std::filesystem::path& userFolder);
    void shellLeft();
    std::optional<std::string> callFailure(const char* method, const class QDBusMessage& reply);

    Log log_;
    QDBusConnection bus_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    CallbackList<std::string, std::string> pressed_;
    CallbackList<std::string> appeared_;
    CallbackList<std::string> menuChosen_;
    CallbackList<std::string> lost_;
    CallbackList<> started_;
    std::optional<std::string> notice_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace qorl::gnome
