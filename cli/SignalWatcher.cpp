#include "SignalWatcher.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <system_error>

#include "CliErrors.h"

namespace ds::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long a run may take to stop by itself before its statements are cancelled.
constexpr std::chrono::milliseconds CancelDelay(300);
// How long the watcher waits before it tries a failed poll again.
constexpr std::chrono::milliseconds RetryDelay(10);
constexpr std::chrono::milliseconds Forever(-1);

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

SignalWatcher::SignalWatcher(std::function<void()> cancel, std::chrono::milliseconds grace,
                             PollCall poll)
    : cancel_(std::move(cancel)), grace_(grace), poll_(poll) {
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
    interruptFd_ = stopFd_ >= 0 ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (interruptFd_ < 0) {
        CloseAll({signalFd_, stopFd_});
        ThrowSystemError("Watching SIGINT, SIGTERM and SIGHUP");
    }
    thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    thread_.join();
    CloseAll({interruptFd_, stopFd_, signalFd_});
}

void SignalWatcher::throwIfInterrupted() const {
    if (const int received = signal()) {
        throw Interrupted(received);
    }
}

void SignalWatcher::interrupt(int signal) noexcept {
    // Only the first cause counts: the writes of a run that unwinds may meet the closed pipe
    // again, which is no second Ctrl-C.
    int none = 0;
    if (!signal_.compare_exchange_strong(none, signal, std::memory_order_acq_rel)) {
        return;
    }
    requested_.store(signal, std::memory_order_release);
    const std::uint64_t one = 1;
    (void)!::write(interruptFd_, &one, sizeof one);
}

int SignalWatcher::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int milliseconds = -1;
        if (timeout >= std::chrono::milliseconds::zero()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= std::chrono::milliseconds::zero()) {
                return TimedOut;
            }
            milliseconds = static_cast<int>(left.count());
        }
        pollfd fds[3] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {interruptFd_, POLLIN, 0}};
        const int ready = poll_(fds, 3, milliseconds);
        if (ready < 0) {
            // Interrupted, or a failure that may pass (no memory): wait again.
            if (errno != EINTR) {
                std::this_thread::sleep_for(RetryDelay);
            }
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return Stopped;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(interruptFd_, &count, sizeof count);
            return requested_.load(std::memory_order_acquire);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                return static_cast<int>(info.ssi_signo);
            }
        }
        // An error condition without data: not a busy loop.
        std::this_thread::sleep_for(RetryDelay);
    }
}

void SignalWatcher::watch() {
    const int first = wait(Forever);
    if (first == Stopped) {
        return;
    }
    int none = 0;
    signal_.compare_exchange_strong(none, first, std::memory_order_acq_rel);
    const int received = signal();
    // A run that is reading stops at its next row by itself, closing its statements in its own
    // threads; only a run still going after a moment (a call waiting for the server) has its
    // statements cancelled from here. A cancel from another thread while a call reads can get
    // lost in the driver (FreeTDS, now and then), which then waits until its timeout.
    const auto cancelDelay = std::min(CancelDelay, grace_ / 2);
    int next = wait(cancelDelay);
    if (next == TimedOut) {
        if (cancel_) {
            cancel_();
        }
        next = wait(grace_ - cancelDelay);
    }
    if (next != Stopped) {
        // Still running after the grace time, or asked twice: end now.
        if (const char* said = InterruptionMessage(received)) {
            const std::string line = std::string("datascript-cli: ") + said + "\n";
            (void)!::write(STDERR_FILENO, line.data(), line.size());
        }
        ::_exit(ExitSignalBase + received);
    }
}

}  // namespace ds::cli
