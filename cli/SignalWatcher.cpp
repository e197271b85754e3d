#include "SignalWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <system_error>

#include "CliErrors.h"

namespace ds::cli {

namespace {

// How long a run may take to stop by itself before its statements are cancelled.
constexpr std::chrono::milliseconds CancelDelay(300);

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

// Waits for the next signal on `signalFd` or a write to `stopFd`, at most `timeout` (-1: no
// limit). Returns the signal's number, 0 when stopped, -1 on timeout.
int WaitForSignal(int signalFd, int stopFd, int timeout) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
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
        if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            return static_cast<int>(info.ssi_signo);
        }
    }
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void()> cancel, std::chrono::milliseconds grace)
    : cancel_(std::move(cancel)), grace_(grace) {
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
    thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
    ::close(signalFd_);
}

void SignalWatcher::throwIfInterrupted() const {
    if (const int received = signal()) {
        throw Interrupted(received);
    }
}

void SignalWatcher::watch() {
    const int first = WaitForSignal(signalFd_, stopFd_, -1);
    if (first <= 0) {
        return;
    }
    signal_.store(first, std::memory_order_release);
    // A run that is reading stops at its next row by itself, closing its statements in its own
    // threads; only a run still going after a moment (a call waiting for the server) has its
    // statements cancelled from here. A cancel from another thread while a call reads can get
    // lost in the driver (FreeTDS, now and then), which then waits until its timeout.
    const auto cancelDelay = std::min(CancelDelay, grace_ / 2);
    int next = WaitForSignal(signalFd_, stopFd_, static_cast<int>(cancelDelay.count()));
    if (next == -1) {
        if (cancel_) {
            cancel_();
        }
        next = WaitForSignal(signalFd_, stopFd_, static_cast<int>((grace_ - cancelDelay).count()));
    }
    if (next != 0) {
        // Still running after the grace time, or asked twice: end now.
        static constexpr char Message[] = "datascript-cli: interrupted\n";
        (void)!::write(STDERR_FILENO, Message, sizeof Message - 1);
        ::_exit(ExitSignalBase + first);
    }
}

}  // namespace ds::cli
