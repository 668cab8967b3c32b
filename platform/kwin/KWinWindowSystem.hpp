// The windows and screens of a KWin session, as its script reports them with each press, and the windows
// the script reports as they open, close and take the focus.
#pragma once

#include "common/Expected.hpp"
#include "platform/CallbackList.hpp"
#include "platform/JsonReport.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl::kwin {

struct KWinWindow {
    std::string id;  // KWin's internal id
    Frame frame;
    bool fullScreen = false;
};

// A window as the app rules see it, with KWin's id.
using KWinAppWindow = ReportedAppWindow;

// What the script sends with a press, or with a window that has appeared: the window concerned (nothing for
// none, a desktop, a panel or another special window), every screen with its work area, and every window
// the rules see, the most recently focused first.
struct PressContext {
    std::optional<KWinWindow> window;
    std::vector<Screen> screens;
    std::vector<KWinAppWindow> windows{};
};

// The context of the script's report, or a sentence saying what is wrong with it.
Expected<PressContext, std::string> readPressContext(std::string_view json);
// One window of the script's reports ({"id", "frame", "appId", "title", "placeable"}).
Expected<KWinAppWindow, std::string> readAppWindow(std::string_view json);
// The script's list of windows, the most recently focused first.
Expected<std::vector<KWinAppWindow>, std::string> readAppWindows(std::string_view json);
// The frame of the script's "Placed" report.
Expected<Frame, std::string> readPlacedFrame(std::string_view json);

// A move asked during a press, for the script to carry out (on whole pixels) on the window of KWin's id.
struct Placement {
    std::uint64_t token = 0;
    std::string id;
    Frame frame;
};

// Screens and frames exist for the actions only during a press: between beginPress and endPress, the
// focused window, the screens and the frames of the windows are those the script reported. The moves are
// handed back by endPress; the script reports each window's frame at once and at each change until it is
// the frame asked. A move is answered with that frame when it comes, else, once the bound passes, with the
// last frame reported (a window held to a minimum size), or with the frame asked when none was.
// The list of windows is kept between presses from the script's reports: its first list, each press's,
// windows appearing, taking the focus, changing their titles and closing.
class KWinWindowSystem final : public WindowSystem {
public:
    // How long a move waits for the script's report.
    static constexpr std::chrono::milliseconds answerBound{300};

    // `runLoop` carries the bound on waiting for a report, and must outlive this object.
    explicit KWinWindowSystem(RunLoop& runLoop) : runLoop_(runLoop) {}

    bool isTrusted() override { return true; }
    void promptForAccess() override {}
    std::vector<Screen> screens() override;
    std::optional<WindowRef> focusedWindow() override;
    std::optional<Frame> frame(WindowRef window) override;
    void setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) override;
    std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) override;
    std::vector<WindowInfo> windows() override;
    std::unique_ptr<Subscription> onWindowAppeared(std::function<void(const WindowInfo&)> appeared) override;

    void beginPress(PressContext context);
    // The moves asked since beginPress, one for each window moved; ends the press.
    std::vector<Placement> endPress();
    // The script's report of a new window with its first size: a press of its own, the window being the one
    // concerned, in which the callbacks of onWindowAppeared are called; the moves they asked.
    std::vector<Placement> windowAppeared(PressContext context);
    // The script's whole list of windows, the most recently focused first (when it starts).
    void windowsListed(const std::vector<KWinAppWindow>& windows);
    // The script's reports of a window taking the focus, and of its title or app changing.
    void windowFocused(const std::string& id);
    void windowChanged(const KWinAppWindow& window);
    // The script's report of a moved window's frame; nothing for a report it could not read.
    void placed(std::uint64_t token, std::optional<Frame> frame);
    // The script's report of a window closed.
    void windowGone(const std::string& id);
private:
    // Answers a move still unanswered with the frame it asked for.
    void answerPending();
    WindowRef refOf(const std::string& id);
    // KWin's id of a window the press reported, with its frame then.
    const KWinAppWindow* pressWindow(WindowRef window) const;
    void forget(const std::string& id);

    std::optional<PressContext> press_;
    std::optional<WindowRef> pressWindow_;
    struct Asked {
        Placement placement;
        WindowRef window;
        MoveAnswer answer;
    };
    // The moves of this press, one for each window, in the order first asked.
    std::vector<Asked> asked_;
    // Waiting for the script's report of the frame taken.
    struct Pending {
        std::uint64_t token = 0;
        WindowRef window;
        Frame asked;
        std::optional<Frame> reported;
        MoveAnswer answer;
    };
    void answer(std::uint64_t token, std::optional<Frame> taken);
    std::vector<Pending> pending_;
    std::uint64_t nextToken_ = 1;
    std::map<std::string, WindowRef> refs_;
    // The windows between presses: KWin's ids, the most recently focused first (a window may have taken the
    // focus before its report came), and what is known of each.
    std::vector<std::string> focusOrder_;
    std::map<std::string, KWinAppWindow> known_;
    std::uint64_t nextRef_ = 1;
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    RunLoop& runLoop_;
    std::unique_ptr<RunLoopRegistration> bound_;
};

}  // namespace qorl::kwin
