// A private headless KWin for tests, on a session bus of its own, run as an ordinary user when the tests
// run as root.
#pragma once

#include "tests/platform/PrivateSession.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl::testing {

class HeadlessKWin {
public:
    // Starts a session bus and KWin with `outputs` virtual outputs of 1280 x 800 side by side, and waits
    // until KWin answers on the bus; nothing, with `whyNot` set, when KWin is not installed or did not start.
    // With `xwayland`, KWin runs an Xwayland too, and waits for it.
    static std::unique_ptr<HeadlessKWin> start(int outputs, std::string& whyNot, bool xwayland = false);

    PrivateSession& session() { return *session_; }
    // The X display of KWin's Xwayland (":N"); empty without one.
    const std::string& xDisplay() const { return xDisplay_; }
    const std::string& busAddress() const { return busAddress_; }

    // dbus-send on the session's bus with a printed reply; its output, or nothing with `whyNot` set.
    std::optional<std::string> busCall(const std::vector<std::string>& arguments, std::string& whyNot);
    // Runs a KWin script whose last statement leaves a value in `result`, and gives that value as JSON
    // (through the script's print, in KWin's log); nothing with `whyNot` set.
    std::optional<std::string> evaluate(const std::string& script, std::string& whyNot);
    // Whether KWin has a script loaded under the name.
    bool scriptLoaded(const std::string& name);
    // Ends KWin, leaving its clients to notice; whether it ended.
    bool endKWin() { return session_->end(kwin_, 10); }
    // Starts KWin again on the same bus and socket name once it has ended, as a session restarts a
    // compositor that crashed; false, with `whyNot` set, when it does not come up.
    bool startKWin(std::string& whyNot);

private:
    HeadlessKWin(std::unique_ptr<PrivateSession> session, std::string busAddress, std::string program, int outputs,
                 bool xwayland)
        : session_(std::move(session)), busAddress_(std::move(busAddress)), program_(std::move(program)), outputs_(outputs),
          xwayland_(xwayland) {}
    // The display of KWin's Xwayland, by the lock file that names KWin (which makes the display's sockets
    // and starts Xwayland when a client comes) or a child of KWin's.
    std::string findXDisplay() const;

    std::unique_ptr<PrivateSession> session_;
    std::string busAddress_;
    std::string program_;  // KWin's copy
    int outputs_;
    bool xwayland_;
    std::string xDisplay_;
    pid_t kwin_ = -1;
    int evaluations_ = 0;
};

}  // namespace qorl::testing
