// The labwc desktop: nothing to connect to, and one line on what labwc can do itself.
#include "platform/labwc/LabwcDesktop.hpp"

namespace qorl::labwc {
namespace {

class LabwcDesktop final : public Desktop {
public:
    WindowSystem* windowSystem() override { return nullptr; }
    KeyTapFactory keyTaps() override {
        return noKeyTaps(
            "labwc lets no other program move a window or take a shortcut, so Quoril's shortcuts do nothing here; "
            "labwc's own keybinds in rc.xml can (SnapToEdge, SnapToRegion, MoveTo, ResizeTo, MoveToOutput), and "
            "`qorl export labwc` (or the editor's \"Copy for labwc\") gives them for your shortcuts and app rules, "
            "to paste into ~/.config/labwc/rc.xml");
    }
    // The key taps' line says it all.
    std::string description() const override { return {}; }
};

}  // namespace

std::unique_ptr<Desktop> startLabwcDesktop(const DesktopContext&) { return std::make_unique<LabwcDesktop>(); }

}  // namespace qorl::labwc
