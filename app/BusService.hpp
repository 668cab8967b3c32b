// The tray program's interface on the session bus: run an action, a shortcut or a layout, list the shortcuts and
// the open windows, reload, show the editor.
#pragma once

#include "actions/ConfigModels.hpp"
#include "platform/WindowSystem.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {

// What the service asks of the program; each call is answered at once.
struct BusServiceHandlers {
    std::function<void(const ShortcutBinding&)> run;  // as a key press of the binding would
    std::function<std::vector<ShortcutBinding>()> shortcuts;
    std::function<void()> reload;
    std::function<void()> showEditor;
    std::function<void(const std::string&)> log;  // a sentence about losing or rejoining the bus
    std::function<std::vector<Layout>()> layouts;
    std::function<void(const Layout&)> runLayout;  // as the layout's keys would
    std::function<std::vector<WindowInfo>()> windows;
};

// Why no layout has the name, and which ones there are.
std::string noSuchLayout(std::string_view name, const std::vector<Layout>& layouts);

class BusService {
public:
    struct Problem {
        bool nameTaken = false;  // another program, such as a running copy of this one, owns the name
        std::string text;
    };

    // Owns the service name and serves the object on the calling thread's Qt event loop until destroyed;
    // nothing, with the reason in `problem`, when there is no session bus or the name is taken. When the
    // bus goes away, it joins the bus again once it is back, unless another program took the name.
    static std::unique_ptr<BusService> start(BusServiceHandlers handlers, Problem& problem);
    virtual ~BusService() = default;
};

}  // namespace qorl
