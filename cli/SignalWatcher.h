// Ctrl-C and SIGTERM for a run: both signals are blocked in every thread and taken by one
// watcher thread (signalfd), so no work happens in a signal handler. On Windows the console's
// Ctrl-C and Ctrl-Break stand for SIGINT, closing the console (or logging off, shutting down)
// for SIGTERM; the console control handler only hands them to the watcher (SignalSource.h). The
// first signal marks the run as interrupted; the run then stops at its next check and unwinds,
// which removes a temporary file. A run still going 300 ms later (a call waiting for the server)
// gets the cancel action (cancelling the running statements). Should the run not end within the
// grace time (a call that cannot be cancelled), or a second signal come, the process ends at once
// with 128 + the signal's number.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace ds::cli {

class SignalSource;

class SignalWatcher {
public:
    // Blocks SIGINT and SIGTERM in the calling thread, which threads made later inherit: make
    // the watcher before any other thread. Throws std::system_error.
    explicit SignalWatcher(std::function<void()> cancel,
                           std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    // Stops the watcher thread; the signals stay blocked until the process ends.
    ~SignalWatcher();

    // The signal received, or 0.
    int signal() const { return signal_.load(std::memory_order_acquire); }
    // Throws Interrupted once a signal has come.
    void throwIfInterrupted() const;

private:
    void watch();

    std::function<void()> cancel_;
    std::chrono::milliseconds grace_;
    std::atomic<int> signal_{0};
    std::unique_ptr<SignalSource> source_;
    std::thread thread_;
};

}  // namespace ds::cli
