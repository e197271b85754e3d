// SIGINT, SIGTERM and SIGHUP on POSIX: blocked in every thread and read from a signalfd.
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <system_error>
#include <thread>

#include "SignalSource.h"

namespace ds::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long the source waits before it tries a failed poll again.
constexpr std::chrono::milliseconds RetryDelay(10);

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void CloseAll(std::initializer_list<int> fds) {
    const int saved = errno;
    for (const int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    errno = saved;
}

}  // namespace

SignalSource::SignalSource(PollCall poll) : poll_(poll) {
    const sigset_t set = WatchedSignals();
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0) {
        errno = error;
        ThrowSystemError("Blocking SIGINT, SIGTERM and SIGHUP");
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
        ThrowSystemError("Ignoring SIGPIPE");
    }
    signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    stopFd_ = signalFd_ >= 0 ? ::eventfd(0, EFD_CLOEXEC) : -1;
    raisedFd_ = stopFd_ >= 0 ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (raisedFd_ < 0) {
        CloseAll({signalFd_, stopFd_});
        ThrowSystemError("Watching SIGINT, SIGTERM and SIGHUP");
    }
}

SignalSource::~SignalSource() {
    CloseAll({raisedFd_, stopFd_, signalFd_});
}

void SignalSource::stop() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
}

void SignalSource::raise(int signal) noexcept {
    raised_.store(signal, std::memory_order_release);
    const std::uint64_t one = 1;
    (void)!::write(raisedFd_, &one, sizeof one);
}

int SignalSource::wait(int timeout) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        int milliseconds = -1;
        if (timeout >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= std::chrono::milliseconds::zero()) {
                return -1;
            }
            milliseconds = static_cast<int>(left.count());
        }
        pollfd fds[3] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {raisedFd_, POLLIN, 0}};
        const int ready = poll_(fds, 3, milliseconds);
        if (ready < 0) {
            // Interrupted, or a failure that may pass (no memory): wait again.
            if (errno != EINTR) {
                std::this_thread::sleep_for(RetryDelay);
            }
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return 0;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(raisedFd_, &count, sizeof count);
            return raised_.load(std::memory_order_acquire);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                return static_cast<int>(info.ssi_signo);
            }
        }
        if (ready > 0) {
            // An error condition without data: not a busy loop.
            std::this_thread::sleep_for(RetryDelay);
        }
    }
}

}  // namespace ds::cli
