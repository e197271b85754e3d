// The Windows console's control events as signals: Ctrl-C and Ctrl-Break as SIGINT, closing the
// console, logging off and shutting down as SIGTERM. The handler runs on a thread the system
// makes for it; it only hands the signal to the watcher. After a close event the system ends the
// process once the handler returns, so the handler waits there for the run to end by itself
// (ExitProcess from the run or the watcher).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <system_error>

#include "SignalSource.h"

namespace ds::cli {

// The one source that the process-wide console handler reports to.
struct ConsoleEvents {
    static inline std::atomic<SignalSource*> source{nullptr};

    static BOOL WINAPI Handle(DWORD event) {
        SignalSource* const to = source.load();
        if (!to) {
            return FALSE;
        }
        switch (event) {
            case CTRL_C_EVENT:
            case CTRL_BREAK_EVENT:
                to->deliver(SIGINT);
                return TRUE;
            case CTRL_CLOSE_EVENT:
            case CTRL_LOGOFF_EVENT:
            case CTRL_SHUTDOWN_EVENT:
                to->deliver(SIGTERM);
                // The system allows a handler of these events a few seconds.
                ::Sleep(4500);
                return TRUE;
            default:
                return FALSE;
        }
    }
};

bool HandleConsoleEvent(unsigned long event) {
    return ConsoleEvents::Handle(event) != FALSE;
}

SignalSource::SignalSource() {
    SignalSource* expected = nullptr;
    if (!ConsoleEvents::source.compare_exchange_strong(expected, this)) {
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                "Watching Ctrl-C: a watcher exists");
    }
    if (!::SetConsoleCtrlHandler(ConsoleEvents::Handle, TRUE)) {
        ConsoleEvents::source.store(nullptr);
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "Watching Ctrl-C");
    }
}

SignalSource::~SignalSource() {
    ::SetConsoleCtrlHandler(ConsoleEvents::Handle, FALSE);
    ConsoleEvents::source.store(nullptr);
}

void SignalSource::deliver(int signal) {
    {
        std::lock_guard lock(mutex_);
        received_.push_back(signal);
    }
    changed_.notify_all();
}

void SignalSource::raise(int signal) noexcept {
    try {
        deliver(signal);
    } catch (...) {
        // No memory for the queue: the run still stops at its next check.
    }
}

void SignalSource::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

int SignalSource::wait(int timeout) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return stopped_ || !received_.empty(); };
    if (timeout < 0) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout), ready)) {
        return -1;
    }
    if (stopped_) {
        return 0;
    }
    const int signal = received_.front();
    received_.pop_front();
    return signal;
}

}  // namespace ds::cli
