// Watching the file at a path with inotify: a watch on the file and one on its folder.
#include "platform/FileWatch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace qorl {
namespace {

// The file's own events. IN_ATTRIB is how an unlink shows while another name or an open
// descriptor keeps the file alive, so that IN_DELETE_SELF would come late or never.
constexpr std::uint32_t fileEvents = IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

// The path's entry in its folder: catches replacement by rename (editors, `sed -i`, the program's
// own save), deletion, and a new file written at the path after the old one was deleted.
constexpr std::uint32_t folderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> identityAt(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

class InotifyFileWatch final : public Subscription {
public:
    InotifyFileWatch(int fd, std::filesystem::path path, std::function<void(const FileChanges&)> onChange)
        : fd_(fd), path_(std::move(path)), name_(path_.filename().string()), onChange_(std::move(onChange)) {}

    ~InotifyFileWatch() override {
        registration_.reset();
        ::close(fd_);
    }

    // Arms both watches; false when neither could be armed.
    bool arm(RunLoop& runLoop) {
        const std::filesystem::path folder = path_.parent_path().empty() ? "." : path_.parent_path();
        folderWatch_ = ::inotify_add_watch(fd_, folder.c_str(), folderEvents);
        fileWatch_ = ::inotify_add_watch(fd_, path_.c_str(), fileEvents);
        if (fileWatch_ >= 0) watchedFile_ = identityAt(path_);
        if (folderWatch_ < 0 && fileWatch_ < 0) return false;
        registration_ = runLoop.watchReadable(fd_, [this] { readEvents(); });
        return true;
    }

private:
    // Reads everything queued and reports it as one batch. The owner's callback may destroy this
    // watch, so it is the last thing done.
    void readEvents() {
        FileChanges changes;
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // EAGAIN: the queue is empty
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                classify(*event, changes);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (changes == FileChanges{}) return;
        const auto onChange = onChange_;
        onChange(changes);
    }

    void classify(const inotify_event& event, FileChanges& changes) const {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost: assume the worst, so that the owner reads the file and arms again.
            changes.written = changes.renamed = true;
            return;
        }
        if (event.wd == fileWatch_) {
            if (event.mask & IN_CLOSE_WRITE) changes.written = true;
            if (event.mask & IN_MOVE_SELF) changes.renamed = true;
            if (event.mask & IN_DELETE_SELF) changes.deleted = true;
            if ((event.mask & IN_ATTRIB) && !stillAtPath()) noteGone(changes);
        } else if (event.wd == folderWatch_) {
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) changes.deleted = true;
            if (event.len == 0 || name_ != event.name) return;
            if (event.mask & (IN_MOVED_TO | IN_MOVED_FROM)) changes.renamed = true;
            if (event.mask & IN_DELETE) changes.deleted = true;
            if (event.mask & IN_CLOSE_WRITE) {
                changes.written = true;
                // Written at the path but not the file this watch is on: a new file stands there.
                if (!stillAtPath()) changes.renamed = true;
            }
        }
    }

    bool stillAtPath() const { return watchedFile_ && identityAt(path_) == watchedFile_; }

    void noteGone(FileChanges& changes) const {
        if (identityAt(path_)) changes.renamed = true;
        else changes.deleted = true;
    }

    int fd_;
    std::filesystem::path path_;
    std::string name_;
    std::function<void(const FileChanges&)> onChange_;
    int folderWatch_ = -1;
    int fileWatch_ = -1;
    std::optional<FileIdentity> watchedFile_;
    std::unique_ptr<RunLoopRegistration> registration_;
};

}  // namespace

std::unique_ptr<Subscription> watchFile(RunLoop& runLoop, const std::filesystem::path& path,
                                        std::function<void(const FileChanges&)> onChange) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    auto watch = std::make_unique<InotifyFileWatch>(fd, path, std::move(onChange));
    if (!watch->arm(runLoop)) return nullptr;
    return watch;
}

}  // namespace qorl
