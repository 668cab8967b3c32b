// Watching a folder for a name to appear in it, with inotify on the folder.
#include "platform/linux/EntryWatch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

namespace qorl {
namespace {

class InotifyEntryWatch final : public RunLoopRegistration {
public:
    InotifyEntryWatch(int fd, std::string name, std::function<void()> onAppeared)
        : fd_(fd), name_(std::move(name)), onAppeared_(std::move(onAppeared)) {}
    ~InotifyEntryWatch() override {
        registration_.reset();
        ::close(fd_);
    }
    InotifyEntryWatch(const InotifyEntryWatch&) = delete;
    InotifyEntryWatch& operator=(const InotifyEntryWatch&) = delete;

    void watch(RunLoop& runLoop) { registration_ = runLoop.watchReadable(fd_, [this] { readEvents(); }); }

private:
    // Reads everything queued; the owner's callback may end this watch, so it comes last.
    void readEvents() {
        bool appeared = false;
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // EAGAIN: the queue is empty
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) || (event->len != 0 && name_ == event->name)) appeared = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!appeared) return;
        const auto onAppeared = onAppeared_;
        onAppeared();
    }

    int fd_;
    std::string name_;
    std::function<void()> onAppeared_;
    std::unique_ptr<RunLoopRegistration> registration_;
};

}  // namespace

std::unique_ptr<RunLoopRegistration> watchForEntry(RunLoop& runLoop, const std::filesystem::path& path,
                                                   std::function<void()> onAppeared) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    if (::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        ::close(fd);
        return nullptr;
    }
    auto watch = std::make_unique<InotifyEntryWatch>(fd, path.filename().string(), std::move(onAppeared));
    watch->watch(runLoop);
    return watch;
}

}  // namespace qorl
