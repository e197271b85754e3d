// Ctrl-C, SIGTERM and SIGHUP (a dropped terminal or SSH session) for a run: the signals are
// blocked in every thread and taken by one watcher thread (signalfd), so no work happens in a
// signal handler. On Windows the console's Ctrl-C and Ctrl-Break stand for SIGINT, closing the
// console (or logging off, shutting down) for SIGTERM; the console control handler only hands
// them to the watcher (SignalSource.h). SIGPIPE is ignored, so that a write to a closed pipe
// fails with EPIPE, and the writer reports it with interrupt(SIGPIPE): a closed standard output
// or error ends the run as a signal does.
//
// The first signal marks the run as interrupted; the run then stops at its next check and
// unwinds, which removes a temporary file. A run still going 300 ms later (a call waiting for
// the server) gets the cancel action (cancelling the running statements). Should the run not
// end within the grace time (a call that cannot be cancelled), or a second signal come, the
// process ends at once with 128 + the first signal's number, after the last action (removing the
// run's temporary files, which the skipped unwinding would have removed).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "SignalSource.h"

namespace ds::cli {

class SignalWatcher {
public:
    // Watches the signals of `source` (by default a new source, which blocks the signals in the
    // calling thread, which threads made later inherit: make the watcher before any other
    // thread). Throws std::system_error.
    explicit SignalWatcher(std::function<void()> cancel,
                           std::chrono::milliseconds grace = std::chrono::milliseconds(2000),
                           std::unique_ptr<SignalSource> source = nullptr,
                           std::function<void()> lastAction = {});
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    // Stops the watcher thread; the signals stay blocked until the process ends.
    ~SignalWatcher();

    // The signal received first, or 0.
    int signal() const { return signal_.load(std::memory_order_acquire); }
    // Throws Interrupted once a signal has come.
    void throwIfInterrupted() const;
    // Takes `signal` as received (SIGPIPE, from a write to a closed pipe): the run is
    // interrupted, and cancelled and ended as for any signal. Only the first cause counts: the
    // writes of a run that unwinds may meet the closed pipe again, which is no second Ctrl-C.
    // Safe from any thread.
    void interrupt(int signal) noexcept;

private:
    void watch();

    std::function<void()> cancel_;
    std::chrono::milliseconds grace_;
    std::function<void()> lastAction_;
    std::atomic<int> signal_{0};
    std::unique_ptr<SignalSource> source_;
    std::thread thread_;
};

}  // namespace ds::cli
