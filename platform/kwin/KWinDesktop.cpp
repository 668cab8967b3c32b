// The KWin desktop: its script's folder, the windows the script reports, and the backend that loads it.
#include "platform/kwin/KWinDesktop.hpp"

#include "platform/PrivateFolders.hpp"
#include "platform/kwin/KWinBackend.hpp"
#include "platform/kwin/KWinWindowSystem.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace qorl::kwin {
namespace {

class KWinDesktop final : public Desktop {
public:
    explicit KWinDesktop(const DesktopContext& context) : context_(context) {}

    void start() {
        windows_ = std::make_unique<KWinWindowSystem>(context_.runLoop);
        // KWin loads the script from a path, so it must be a folder nobody else can put a file or a link into:
        // the runtime folder when it is ours alone, else a folder made for this run.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::filesystem::path folder = runtime != nullptr ? runtime : "";
        if (folder.empty() || !isPrivateFolder(folder)) {
            auto made = RunFolder::make("qorl-kwin-");
            if (!made) {
                keyTaps_ = noKeyTaps("cannot make a folder for KWin's script (" + made.error() +
                                     "), so no shortcut or action can work; set XDG_RUNTIME_DIR to a folder only you "
                                     "can write to");
                return;
            }
            folder_ = std::move(made).value();
            folder = folder_->path();
        }
        backend_ = std::make_unique<KWinBackend>(*windows_, context_.runLoop, folder,
                                                 [this](const std::string& line) { context_.writeLog(line + "\n"); });
        // Also when the start failed: the listener's line then says why no shortcut works.
        keyTaps_ = backend_->keyTaps();
        if (backend_->start()) description_ = "qorl: working with KWin through the session bus\n";
    }

    WindowSystem* windowSystem() override { return windows_.get(); }
    KeyTapFactory keyTaps() override { return keyTaps_; }
    std::string description() const override { return description_; }

    // The window and the screens are known only while the script reports them.
    bool readsFocusedWindowAnyTime() const override { return false; }
    void withFocusedWindow(std::function<void()> action) override {
        if (backend_) backend_->withActiveWindow(std::move(action));
    }

private:
    DesktopContext context_;
    KeyTapFactory keyTaps_;
    std::string description_;
    std::unique_ptr<KWinWindowSystem> windows_;
    std::unique_ptr<RunFolder> folder_;        // outlives the backend, which wrote the script into it
    std::unique_ptr<KWinBackend> backend_;     // uses the windows above
};

}  // namespace

std::unique_ptr<Desktop> startKWinDesktop(const DesktopContext& context) {
    auto desktop = std::make_unique<KWinDesktop>(context);
    desktop->start();
    return desktop;
}

}  // namespace qorl::kwin
