// SIGINT and SIGTERM on POSIX: blocked in every thread and read from a signalfd.
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

#include "SignalSource.h"

namespace ds::cli {

namespace {

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

SignalSource::SignalSource() {
    const sigset_t set = WatchedSignals();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
        errno = error;
        ThrowSystemError("Blocking SIGINT and SIGTERM");
    }
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd_ < 0) {
        ThrowSystemError("Watching SIGINT and SIGTERM");
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        const int saved = errno;
        ::close(signalFd_);
        errno = saved;
        ThrowSystemError("Watching SIGINT and SIGTERM");
    }
}

SignalSource::~SignalSource() {
    ::close(stopFd_);
    ::close(signalFd_);
}

void SignalSource::stop() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
}

int SignalSource::wait(int timeout) {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return 0;
        }
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            return static_cast<int>(info.ssi_signo);
        }
    }
}

}  // namespace ds::cli
