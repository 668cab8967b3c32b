// The signals that ask a program to end, taken as run-loop events through a signalfd.
#include "platform/linux/TerminationSignals.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <utility>

namespace qorl {
namespace {

// Turns SIGTERM, SIGINT and SIGHUP into calls made from the run loop. holdTerminationSignals
// blocks them so that they stay pending, and watchTerminationSignals opens a signalfd that
// SignalWatch reads when the loop finds it readable. Blocking has to come first: an unblocked
// signal takes its usual action instead of waiting for the descriptor.
sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

class SignalWatch final : public RunLoopRegistration {
public:
    SignalWatch(int fd, RunLoop& loop, std::function<void(int)> onSignal) : fd_(fd), onSignal_(std::move(onSignal)) {
        watch_ = loop.watchReadable(fd_, [this] { readSignals(); });
    }
    ~SignalWatch() override {
        // The watch ends before the descriptor closes, so the loop is not left watching a closed
        // or reused number.
        watch_.reset();
        ::close(fd_);
    }

private:
    void readSignals() {
        signalfd_siginfo info{};
        // One wake-up may stand for several signals, so records are read until the non-blocking
        // descriptor has none left and read fails.
        while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            onSignal_(static_cast<int>(info.ssi_signo));
        }
    }

    int fd_;
    std::function<void(int)> onSignal_;
    std::unique_ptr<RunLoopRegistration> watch_;
};

}  // namespace

void holdTerminationSignals() {
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::unique_ptr<RunLoopRegistration> watchTerminationSignals(RunLoop& loop, std::function<void(int signal)> onSignal) {
    const sigset_t set = terminationSignals();
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<SignalWatch>(fd, loop, std::move(onSignal));
}

}  // namespace qorl
