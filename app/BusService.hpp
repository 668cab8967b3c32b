// The tray program's interface on the session bus: run an action, a shortcut or a layout, list the shortcuts and
// the open windows, save them as a layout, reload, show the editor.
#pragma once

#include "actions/ConfigModels.hpp"
#include "app/LayoutSaving.hpp"
#include "common/Expected.hpp"
#include "platform/RunLoop.hpp"
#include "platform/WindowSystem.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {

// What the service asks of the program; each call is answered at once.
struct BusServiceHandlers {
    std::function<void(const ShortcutBinding&)> run;  // as a key press of the binding would
    std::function<std::vector<ShortcutBinding>()> shortcuts;
    std::function<void()> reload;
    // The editor brought up, raised and focused; with the desktop's activation token or startup id, when the
    // caller was started with one, so that the desktop lets it take the focus.
    std::function<void(const std::string& activationToken)> showEditor;
    std::function<void(const std::string&)> log;  // a sentence about joining, losing or rejoining the bus
    std::function<std::vector<Layout>()> layouts;
    std::function<void(const Layout&)> runLayout;  // as the layout's keys would
    std::function<std::vector<WindowInfo>()> windows;
    // The open windows saved as a layout; `saved` is called with the outcome, at once or once the desktop has
    // reported the windows (the caller's answer waits for it).
    using LayoutSaved = std::function<void(Expected<SavedLayout, LayoutSaveRefusal>)>;
    std::function<void(const LayoutSaveRequest&, LayoutSaved saved)> saveLayout;
};

// Why no layout has the name, and which ones there are.
std::string noSuchLayout(std::string_view name, const std::vector<Layout>& layouts);

class BusService {
public:
    struct Problem {
        enum class Kind {
            noBus,     // no bus at the address, or it refused the connection
            noAnswer,  // the bus took the connection but did not answer in time
            nameTaken  // another program, such as a running copy of this one, owns the name
        };
        Kind kind = Kind::noBus;
        std::string text;
    };

    // Joins the bus and takes the service name on a thread of its own, bounded in time, so that the calling
    // thread's loop (which handles the keys) never waits for the bus; then serves the object on that loop
    // until destroyed. When the bus is not there, does not answer, or goes away, it joins again as soon as
    // the bus is back, unless another program took the name; each of these is told through `handlers.log`.
    static std::unique_ptr<BusService> start(BusServiceHandlers handlers, RunLoop& runLoop);
    virtual ~BusService() = default;

    // Waits on the calling thread, a bounded time, for the first join's answer, right after start: nothing
    // when joined. A name taken or a bus that does not answer is then the caller's to tell; the service
    // goes on as it would have.
    virtual std::optional<Problem> waitForFirstAnswer() = 0;
};

}  // namespace qorl
