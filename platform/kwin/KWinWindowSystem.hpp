// The windows and screens of a KWin session, as its script reports them with each press.
#pragma once

#include "common/Expected.hpp"
#include "platform/CallbackList.hpp"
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

// What the script sends with a press: the active window (nothing for none, a desktop, a panel or
// another special window) and every screen with its work area.
struct PressContext {
    std::optional<KWinWindow> window;
    std::vector<Screen> screens;
};

// The context of the script's report, or a sentence saying what is wrong with it.
Expected<PressContext, std::string> readPressContext(std::string_view json);
// The frame of the script's "Placed" report.
Expected<Frame, std::string> readPlacedFrame(std::string_view json);

// A move asked during a press, for the script to carry out (on whole pixels).
struct Placement {
    std::uint64_t token = 0;
    Frame frame;
};

// Windows and screens exist for the actions only during a press: between beginPress and endPress, the
// focused window and the screens are those the script reported. A move is handed back by endPress; the
// script reports the window's frame at once and at each change until it is the frame asked. The move is
// answered with that frame when it comes, else, once the bound passes, with the last frame reported (a
// window held to a minimum size), or with the frame asked when none was.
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
    // The move asked since beginPress, if any; ends the press.
    std::optional<Placement> endPress();
    // The script's report of a moved window's frame; nothing for a report it could not read.
    void placed(std::uint64_t token, std::optional<Frame> frame);
    // The script's report of a window closed.
    void windowGone(const std::string& id);
private:
    // Answers a move still unanswered with the frame it asked for.
    void answerPending();
    WindowRef refOf(const std::string& id);

    std::optional<PressContext> press_;
    std::optional<WindowRef> pressWindow_;
    std::optional<Placement> asked_;
    // Waiting for the script's report of the frame taken.
    struct Pending {
        std::uint64_t token = 0;
        WindowRef window;
        Frame asked;
        std::optional<Frame> reported;
        MoveAnswer answer;
    };
    void answer(std::optional<Frame> taken);
    std::optional<Pending> pending_;
    MoveAnswer askedAnswer_;
    std::uint64_t nextToken_ = 1;
    std::map<std::string, WindowRef> refs_;
    std::uint64_t nextRef_ = 1;
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    RunLoop& runLoop_;
    std::unique_ptr<RunLoopRegistration> bound_;
};

}  // namespace qorl::kwin
