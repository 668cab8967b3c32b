// The GNOME Shell desktop: the extension's link, the windows it reports, and the keys it grabs.
#include "platform/gnome/GnomeDesktop.hpp"

#include "platform/Subscription.hpp"
#include "platform/gnome/GnomeKeyTap.hpp"
#include "platform/gnome/GnomeShell.hpp"
#include "platform/gnome/GnomeWindowSystem.hpp"

#include <string>

namespace qorl::gnome {
namespace {

class GnomeDesktop final : public Desktop {
public:
    explicit GnomeDesktop(const DesktopContext& context) : context_(context) {
        const auto logLine = [this](const std::string& line) { context_.writeLog(line + "\n"); };
        shell_ = std::make_unique<GnomeShell>(logLine);
        windows_ = std::make_unique<GnomeWindowSystem>(*shell_, logLine);
        keyTaps_ = gnomeKeyTaps(*shell_, *windows_, logLine);
        started_ = shell_->onStarted([this] {
            if (!menu_.empty()) shell_->setMenu(menu_);
            if (context_.events.keysAvailable) context_.events.keysAvailable();
        });
        menuChosen_ = shell_->onMenuChosen([this](const std::string& id) {
            if (context_.events.menuChosen) context_.events.menuChosen(id);
        });
    }

    WindowSystem* windowSystem() override { return windows_.get(); }
    KeyTapFactory keyTaps() override { return keyTaps_; }
    std::string description() const override {
        return "qorl: working with GNOME Shell through its extension qorl@quoril.org\n";
    }
    std::optional<std::string> notice() const override { return shell_->notice(); }
    bool showsMenu() const override { return true; }
    void showMenu(const std::string& json) override {
        menu_ = json;
        shell_->setMenu(json);
    }

private:
    DesktopContext context_;
    std::unique_ptr<GnomeShell> shell_;
    std::unique_ptr<GnomeWindowSystem> windows_;  // uses the link above
    KeyTapFactory keyTaps_;
    std::unique_ptr<Subscription> started_;
    std::unique_ptr<Subscription> menuChosen_;
    std::string menu_;  // as last shown, for an extension that starts again
};

}  // namespace

std::unique_ptr<Desktop> startGnomeDesktop(const DesktopContext& context) {
    return std::make_unique<GnomeDesktop>(context);
}

}  // namespace qorl::gnome
