// Where the signal watcher (SignalWatcher.h) takes its signals from: POSIX signals through a
// signalfd (PosixSignalSource.cpp), or the Windows console's control events
// (windows/WindowsSignalSource.cpp), each handed over as SIGINT, SIGTERM or SIGHUP. A writer
// that met a closed pipe raises SIGPIPE through the same source.
#pragma once

#ifdef _WIN32
#include <condition_variable>
#include <deque>
#include <mutex>
#else
#include <poll.h>

#include <atomic>
#endif

namespace ds::cli {

#ifdef _WIN32
// What the console control handler does with `event` (CTRL_C_EVENT, ...): true when it took it.
// The system calls it on a thread of its own; tests may call it where no console can send one.
bool HandleConsoleEvent(unsigned long event);
#endif

class SignalSource {
public:
#ifdef _WIN32
    SignalSource();
#else
    // The call that waits for the source's descriptors; poll(2) unless a test gives its own.
    using PollCall = int (*)(pollfd* fds, nfds_t count, int timeout);

    // Starts taking the signals: blocks SIGINT, SIGTERM and SIGHUP in the calling thread, which
    // threads made later inherit, and ignores SIGPIPE, so that a write to a closed pipe fails
    // with EPIPE instead. Throws std::system_error.
    explicit SignalSource(PollCall poll = ::poll);
#endif
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;
    ~SignalSource();

    // The next signal's number, 0 once stopped, -1 after `timeout` milliseconds (-1: no limit).
    // A failing wait (for want of memory, say) is tried again: the source never stops watching
    // by itself.
    int wait(int timeout);
    // Ends every wait, now and later.
    void stop();
    // Hands `signal` to wait() as if it had been received. Safe from any thread.
    void raise(int signal) noexcept;

private:
#ifdef _WIN32
    friend struct ConsoleEvents;
    void deliver(int signal);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> received_;
    bool stopped_ = false;
#else
    PollCall poll_;
    int signalFd_ = -1;
    int stopFd_ = -1;
    int raisedFd_ = -1;
    std::atomic<int> raised_{0};  // the signal of the last raise()
#endif
};

}  // namespace ds::cli
