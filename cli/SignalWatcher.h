// Ctrl-C, SIGTERM and SIGHUP (a dropped terminal or SSH session) for a run: the three signals
// are blocked in every thread and taken by one watcher thread (signalfd), so no work happens in
// a signal handler. SIGPIPE is ignored, so that a write to a closed pipe fails with EPIPE, and
// the writer reports it with interrupt(SIGPIPE): a closed standard output or error ends the run
// as a signal does.
//
// The first signal marks the run as interrupted; the run then stops at its next check and
// unwinds, which removes a temporary file. A run still going 300 ms later (a call waiting for
// the server) gets the cancel action (cancelling the running statements). Should the run not end
// within the grace time (a call that cannot be cancelled), or a second signal come, the process
// ends at once with 128 + the first signal's number. A failing poll (say, for want of memory) is
// tried again, so the watcher never stops watching while the run lasts.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ds::cli {

class SignalWatcher {
public:
    // The call that waits for the watcher's descriptors; poll(2) unless a test gives its own.
    using PollCall = int (*)(pollfd* fds, nfds_t count, int timeout);

    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, which threads made later inherit,
    // and ignores SIGPIPE: make the watcher before any other thread. Throws std::system_error.
    explicit SignalWatcher(std::function<void()> cancel,
                           std::chrono::milliseconds grace = std::chrono::milliseconds(2000),
                           PollCall poll = ::poll);
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    // Stops the watcher thread; the signals stay blocked until the process ends.
    ~SignalWatcher();

    // The signal received first, or 0.
    int signal() const { return signal_.load(std::memory_order_acquire); }
    // Throws Interrupted once a signal has come.
    void throwIfInterrupted() const;
    // Takes `signal` as received (SIGPIPE, from a write to a closed pipe): the run is
    // interrupted, and cancelled and ended as for any signal. Safe from any thread.
    void interrupt(int signal) noexcept;

private:
    enum : int { Stopped = 0, TimedOut = -1 };
    int wait(std::chrono::milliseconds timeout);  // a signal's number, Stopped or TimedOut
    void watch();

    std::function<void()> cancel_;
    std::chrono::milliseconds grace_;
    PollCall poll_;
    std::atomic<int> signal_{0};
    std::atomic<int> requested_{0};  // the signal of the last interrupt()
    int signalFd_ = -1;
    int stopFd_ = -1;
    int interruptFd_ = -1;
    std::thread thread_;
};

}  // namespace ds::cli
