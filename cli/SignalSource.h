// Where the signal watcher (SignalWatcher.h) takes its signals from: POSIX signals through a
// signalfd (PosixSignalSource.cpp), or the Windows console's control events
// (windows/WindowsSignalSource.cpp), each handed over as SIGINT or SIGTERM.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace ds::cli {

#ifdef _WIN32
// What the console control handler does with `event` (CTRL_C_EVENT, ...): true when it took it.
// The system calls it on a thread of its own; tests may call it where no console can send one.
bool HandleConsoleEvent(unsigned long event);
#endif

class SignalSource {
public:
    // Starts taking the signals: on POSIX blocks SIGINT and SIGTERM in the calling thread, which
    // threads made later inherit. Throws std::system_error.
    SignalSource();
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;
    ~SignalSource();

    // The next signal's number, 0 once stopped, -1 after `timeout` milliseconds (-1: no limit).
    int wait(int timeout);
    // Ends every wait, now and later.
    void stop();

private:
#ifdef _WIN32
    friend struct ConsoleEvents;
    void deliver(int signal);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> received_;
    bool stopped_ = false;
#else
    int signalFd_ = -1;
    int stopFd_ = -1;
#endif
};

}  // namespace ds::cli
