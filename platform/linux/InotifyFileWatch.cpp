// Watching the file at a path with inotify: a watch on the file, one on its folder, or one on the
// nearest folder above while the file's folder cannot be watched.
#include "platform/FileWatch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

// The file's own events. IN_ATTRIB is how an unlink shows while another name or an open
// descriptor keeps the file alive, so that IN_DELETE_SELF would come late or never.
constexpr std::uint32_t fileEvents = IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

// The path's entry in its folder: catches replacement by rename (editors, `sed -i`, the program's
// own save), deletion, a new file written at the path after the old one was deleted, and a file
// that could not be watched having its permissions changed.
constexpr std::uint32_t folderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A folder above the file's, watched while that one cannot be: the next folder on the way down
// appearing, going, or having its permissions changed.
constexpr std::uint32_t aboveEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

constexpr std::uint32_t selfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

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

// The file's folder first, then each folder above it, up to the root or the working folder.
std::vector<std::filesystem::path> foldersUpFrom(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> folders{file.parent_path().empty() ? "." : file.parent_path()};
    for (;;) {
        const std::filesystem::path parent = folders.back().parent_path();
        if (parent.empty()) {
            if (folders.back() != ".") folders.emplace_back(".");
            return folders;
        }
        if (parent == folders.back()) return folders;
        folders.push_back(parent);
    }
}

class InotifyFileWatch final : public FileWatch {
public:
    InotifyFileWatch(int fd, std::filesystem::path path, std::function<void(const FileChanges&)> onChange)
        : fd_(fd), path_(std::move(path)), name_(path_.filename().string()), onChange_(std::move(onChange)) {}

    ~InotifyFileWatch() override {
        registration_.reset();
        ::close(fd_);
    }

    const std::optional<std::string>& folderProblem() const noexcept override { return folderProblem_; }

    // Arms the watches; the error when nothing at all could be watched.
    std::optional<std::string> arm(RunLoop& runLoop) {
        const std::vector<std::filesystem::path> folders = foldersUpFrom(path_);
        folderWatch_ = ::inotify_add_watch(fd_, folders.front().c_str(), folderEvents);
        const int folderError = errno;
        watchTheFile();
        if (folderWatch_ < 0) watchFromAbove(folders, folderError);
        if (folderWatch_ < 0 && fileWatch_ < 0 && aboveWatch_ < 0) {
            return "could not watch " + path_.string() + " or any folder above it: " + std::strerror(folderError);
        }
        registration_ = runLoop.watchReadable(fd_, [this] { readEvents(); });
        return std::nullopt;
    }

private:
    void watchTheFile() {
        fileWatch_ = ::inotify_add_watch(fd_, path_.c_str(), fileEvents);
        if (fileWatch_ >= 0) watchedFile_ = identityAt(path_);
    }

    // Watches the nearest folder above the file's that can be watched, then steps down again as
    // far as it can: a folder that appeared before that watch was armed sends it no event.
    void watchFromAbove(const std::vector<std::filesystem::path>& folders, int folderError) {
        std::size_t at = 1;
        for (; at < folders.size(); ++at) {
            aboveWatch_ = ::inotify_add_watch(fd_, folders[at].c_str(), aboveEvents);
            if (aboveWatch_ >= 0) break;
        }
        if (aboveWatch_ < 0) return;
        for (; at > 0; --at) {
            const bool isTheFilesFolder = at == 1;
            const int lower = ::inotify_add_watch(fd_, folders[at - 1].c_str(), isTheFilesFolder ? folderEvents : aboveEvents);
            if (lower < 0) break;
            if (lower != aboveWatch_) ::inotify_rm_watch(fd_, aboveWatch_);
            aboveWatch_ = lower;
            if (isTheFilesFolder) {
                folderWatch_ = std::exchange(aboveWatch_, -1);
                if (fileWatch_ < 0) watchTheFile();
                return;
            }
        }
        nextName_ = folders[at - 1].filename().string();
        folderProblem_ = "could not watch the folder " + folders.front().string() + ": " + std::strerror(folderError) +
                         "; watching " + folders[at].string() + " until it can be";
    }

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
            if (event.mask & selfGone) changes.deleted = true;
            if (event.len == 0 || name_ != event.name) return;
            if (event.mask & (IN_MOVED_TO | IN_MOVED_FROM)) changes.renamed = true;
            if (event.mask & IN_DELETE) changes.deleted = true;
            if (event.mask & IN_CLOSE_WRITE) {
                changes.written = true;
                // Written at the path but not the file this watch is on: a new file stands there.
                if (!stillAtPath()) changes.renamed = true;
            }
            // The file could not be watched, perhaps not read: its new permissions may allow both.
            if ((event.mask & IN_ATTRIB) && fileWatch_ < 0) changes.pathChanged = true;
        } else if (event.wd == aboveWatch_) {
            if (event.mask & selfGone) changes.pathChanged = true;
            if (event.len != 0 && nextName_ == event.name) changes.pathChanged = true;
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
    int aboveWatch_ = -1;
    std::string nextName_;  // the folder on the way down that aboveWatch_ waits for
    std::optional<std::string> folderProblem_;
    std::unique_ptr<RunLoopRegistration> registration_;
};

}  // namespace

Expected<std::unique_ptr<FileWatch>, std::string> watchFile(RunLoop& runLoop, const std::filesystem::path& path,
                                                            std::function<void(const FileChanges&)> onChange) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return unexpected("could not watch " + path.string() + ": " + std::strerror(errno));
    auto watch = std::make_unique<InotifyFileWatch>(fd, path, std::move(onChange));
    if (auto failure = watch->arm(runLoop)) return unexpected(std::move(*failure));
    return std::unique_ptr<FileWatch>(std::move(watch));
}

}  // namespace qorl
