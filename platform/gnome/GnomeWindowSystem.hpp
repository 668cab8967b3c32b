// The windows and monitors of a GNOME Shell session, read from and moved by the program's extension.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/gnome/GnomeContext.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorl::gnome {

class GnomeShell;

// A press brings the focused window and the monitors with it (beginPress); an action from elsewhere (the
// menu, a command) asks the extension for them once, and what it answered holds until the action ends.
// A move goes out at once and is answered with the frame the extension reports the window took. The list
// of windows is asked for afresh each time, and held, with the frames in it, until the action ends; a new
// window's report is a press of its own, with that window as the focused one.
class GnomeWindowSystem final : public WindowSystem {
public:
    using Log = std::function<void(const std::string&)>;

    // `shell` must outlive this object.
    GnomeWindowSystem(GnomeShell& shell, Log log);

    bool isTrusted() override { return true; }
    void promptForAccess() override {}
    std::vector<Screen> screens() override;
    std::optional<WindowRef> focusedWindow() override;
    std::optional<Frame> frame(WindowRef window) override;
    void setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) override;
    void beginAction() override { inAction_ = true; }
    void endAction() override;
    // Mutter never gives a window's id to another window, so no reference is ever reused and none needs
    // forgetting: the subscription calls nothing.
    std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) override;
    std::vector<WindowInfo> windows() override;
    std::unique_ptr<Subscription> onWindowAppeared(std::function<void(const WindowInfo&)> appeared) override;

    // The context a press reported, in force until endPress.
    void beginPress(GnomeContext context);
    void endPress();

private:
    const GnomeContext& current();
    void answerPending();
    WindowRef refOf(const std::string& id);
    // The list of windows, read afresh outside an action.
    const std::vector<GnomeAppWindow>& listed();
    void appeared(const std::string& report);

    GnomeShell& shell_;
    Log log_;
    std::optional<GnomeContext> context_;
    std::optional<std::vector<GnomeAppWindow>> listed_;
    bool inPress_ = false;
    bool inAction_ = false;
    CallbackList<WindowInfo> appeared_;
    std::map<std::string, WindowRef> refs_;
    std::map<std::uint64_t, std::string> ids_;
    // The move still waiting for the extension's answer.
    struct Pending {
        std::uint64_t serial = 0;
        WindowRef window;
        Frame asked;
        MoveAnswer answer;
    };
    std::optional<Pending> pending_;
    std::uint64_t moves_ = 0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::unique_ptr<Subscription> appearedWatch_;
};

}  // namespace qorl::gnome
