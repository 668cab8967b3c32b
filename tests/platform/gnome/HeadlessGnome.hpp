// A private headless GNOME Shell for tests, with the tests' extension and the program's installed in the
// session user's folder and enabled before it starts, on a session bus of its own.
#pragma once

#include "actions/Frame.hpp"
#include "tests/platform/PrivateSession.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

struct ShellWindow {
    std::string title;
    std::string id;
    Frame frame;
    bool focused = false;
    bool shortcutsReachIt = false;  // focused, with the Shell started up and in its normal mode
};

// An item of the program's indicator in the top bar, as the user sees it.
struct IndicatorItem {
    bool separator = false;
    std::string label;
    std::string keys;  // shown on the right; empty for none
    bool enabled = false;
    bool checked = false;
    std::vector<IndicatorItem> submenu;
};

// Where the indicator's menu shows once open, in the Shell's coordinates.
struct OpenMenu {
    double top = 0;
    double bottom = 0;
    Frame workArea;  // the primary monitor's
    bool scrolls = false;  // its items are more than it shows at once
};

// Whether the Shell starts with the program's extension, with one installed by another copy of the program
// (trusting another qorl-tray), with one of the version before (as after an update, until the user logs in
// again), or knows none of that name (as before the user has logged in again after installing it).
enum class ProgramExtension { installed, anotherCopys, olderVersion, missing };

class HeadlessGnome {
public:
    // Starts a session bus and GNOME Shell with `monitors` virtual monitors of 1280 x 800 side by side, and
    // waits until the tests' extension answers; nothing, with `whyNot` set, when GNOME Shell is not
    // installed or did not start. With `trusted`, the program's extension serves that program instead of
    // the build's qorl-tray.
    static std::unique_ptr<HeadlessGnome> start(int monitors, std::string& whyNot,
                                                ProgramExtension program = ProgramExtension::installed,
                                                const std::string& trusted = {});

    PrivateSession& session() { return *session_; }

    // gdbus on the session's bus; its output, or nothing with `whyNot` set.
    std::optional<std::string> busCall(const std::vector<std::string>& arguments, std::string& whyNot);
    // A call to the tests' extension.
    std::optional<std::string> testCall(const std::string& method, const std::vector<std::string>& arguments, std::string& whyNot);
    // Presses the keys (keysyms) together through the Shell's own key handling, and lets them go.
    bool press(const std::vector<std::uint32_t>& keysyms);
    // The windows as the Shell has them.
    std::vector<ShellWindow> windows();
    std::optional<ShellWindow> window(const std::string& title);
    // The work area of each monitor, in the Shell's order.
    std::vector<Frame> workAreas();
    // The items of the program's indicator in the top bar; nothing while the top bar has none.
    std::optional<std::vector<IndicatorItem>> indicator();
    // Opens the indicator's menu as a click on its icon does, and sees where it shows; nothing without the
    // indicator.
    std::optional<OpenMenu> openIndicator();
    // Chooses the indicator's item labelled `label` (in a submenu too) as a click does; false when it has none
    // that can be chosen.
    bool chooseItem(const std::string& label);
    // Turns the extension off or on again through GNOME's own extension service.
    bool setExtensionEnabled(bool enabled);
    // Ends GNOME Shell, leaving its clients to notice; whether it ended.
    bool endShell() { return session_->end(shell_, 10); }
    // Starts GNOME Shell again on the same bus once it has ended, as a session restarts a Shell that
    // crashed, and waits until the extension answers; false, with `whyNot` set, when it does not.
    bool startShell(std::string& whyNot);

private:
    HeadlessGnome(std::unique_ptr<PrivateSession> session, int monitors) : session_(std::move(session)), monitors_(monitors) {}

    std::unique_ptr<PrivateSession> session_;
    int monitors_;
    pid_t shell_ = -1;
};

}  // namespace qorl::testing
