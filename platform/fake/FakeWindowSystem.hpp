// An in-memory desktop for tests: screens and windows set up by the test, every move recorded.
#pragma once

#include "platform/CallbackList.hpp"
#include "platform/WindowSystem.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorl {

class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        Frame frame;
        double minWidth = 0;   // the window keeps at least this size, whatever it is asked
        double minHeight = 0;
        bool readable = true;  // false: its frame cannot be read
        std::string appId{};
        bool placeable = true;
    };

    struct Move {
        WindowRef window;
        Frame frame;

        friend bool operator==(const Move&, const Move&) = default;
    };

    bool trusted = true;
    int prompts = 0;
    std::vector<Screen> screenList;
    std::map<std::uint64_t, Window> windowList;
    std::optional<WindowRef> focused;
    bool readBackFails = false;
    // Moves are carried out at once; with this set, their answers wait for answerMove() (or for the
    // next frame() or setFrame(), which answer with the frame asked for, as a real desktop does).
    bool answersLater = false;
    std::vector<Move> moves;  // every setFrame, in order

    // Adds a window, focuses it and returns its reference.
    WindowRef addFocusedWindow(const Frame& frame, double minWidth = 0, double minHeight = 0);
    // Adds a window of the app, focuses it and tells the subscribers that it appeared.
    WindowRef openWindow(const Frame& frame, std::string appId, bool placeable = true);
    // Gives the window the focus; it becomes the first of windows().
    void focus(WindowRef window);
    // Removes the window and tells the subscribers that it is gone.
    void destroy(WindowRef window);
    // Answers the unanswered move with what the window took; returns whether there was one.
    bool answerMove();

    bool isTrusted() override { return trusted; }
    void promptForAccess() override { ++prompts; }
    std::vector<Screen> screens() override { return screenList; }
    std::optional<WindowRef> focusedWindow() override { return focused; }
    std::optional<Frame> frame(WindowRef window) override;
    void setFrame(WindowRef window, const Frame& frame, MoveAnswer answer) override;
    std::unique_ptr<Subscription> onWindowGone(std::function<void(WindowRef)> gone) override;
    std::vector<WindowInfo> windows() override;
    std::unique_ptr<Subscription> onWindowAppeared(std::function<void(const WindowInfo&)> appeared) override;

private:
    struct Unanswered {
        WindowRef window;
        Frame asked;
        MoveAnswer answer;
    };
    void answerWithWhatWasAsked();

    std::optional<Unanswered> unanswered_;
    CallbackList<WindowRef> gone_;
    CallbackList<WindowInfo> appeared_;
    std::vector<std::uint64_t> focusOrder_;  // the most recently focused first
    std::uint64_t nextId_ = 1;
};

}  // namespace qorl
