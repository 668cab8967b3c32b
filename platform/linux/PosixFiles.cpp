// Reading a whole file, and replacing a file's content so that it is never seen half-written.
#include "platform/Files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace qorl {
namespace {

std::string failure(std::string_view doing, const std::filesystem::path& path, int error) {
    return "could not " + std::string(doing) + " " + path.string() + ": " + std::strerror(error);
}

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the result, since a failed close can be the first sign of a failed write.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The file that replacing the user's file must replace: a symbolic link is followed, even to a file
// that does not exist yet, so that a link into a folder of the user's own is kept.
std::filesystem::path followLinks(std::filesystem::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// A new, unused file beside the target; its name starts with a dot so that it stays out of sight.
int createTemporaryBeside(const std::filesystem::path& target, mode_t mode, std::filesystem::path& temporary) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random() % 1000000000));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

Expected<std::string, std::string> readFile(const std::filesystem::path& path, std::uint64_t sizeLimit) {
    // Non-blocking, so that opening a pipe does not wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return unexpected(failure("read", path, errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return unexpected(failure("read", path, errno));
    if (S_ISDIR(info.st_mode)) return unexpected(failure("read", path, EISDIR));
    if (!S_ISREG(info.st_mode)) return unexpected("could not read " + path.string() + ": it is not a regular file");

    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > sizeLimit) {
        return unexpected("could not read " + path.string() + ": it is " + std::to_string(size) +
                          " bytes, more than the limit of " + std::to_string(sizeLimit) + " bytes");
    }

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(failure("read", path, errno));
        }
        if (got == 0) return bytes;
        // Checked as it is read too, since a file can grow after it was measured.
        if (static_cast<std::uint64_t>(got) > sizeLimit - bytes.size()) {
            return unexpected("could not read " + path.string() + ": it grew past the limit of " +
                              std::to_string(sizeLimit) + " bytes while it was read");
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Expected<FileWritten, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                                       LinkAtPath links) {
    const std::filesystem::path target = links == LinkAtPath::follow ? followLinks(path) : path;

    // A replaced file keeps its permissions; a new one, or one put in a link's place, gets the usual
    // ones less the umask. The target is not followed here: a link replaced lends nothing of its target.
    struct stat existing {};
    const bool replacing = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = replacing ? (existing.st_mode & 07777) : 0666;

    std::filesystem::path temporary;
    Descriptor fd(createTemporaryBeside(target, mode, temporary));
    if (!fd.valid()) return unexpected(failure("write", path, errno));

    const auto fail = [&](int error) -> Expected<FileWritten, std::string> {
        ::unlink(temporary.c_str());
        return unexpected(failure("write", path, error));
    };
    if (replacing && ::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (!writeAll(fd.get(), bytes)) return fail(errno);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);

    // The rename itself is durable only once the folder is flushed; failing that is not worth an error.
    Descriptor folder(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
    return FileWritten{};
}

}  // namespace qorl
