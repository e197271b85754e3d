#include "SignalWatcher.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "CliErrors.h"
#include "SignalSource.h"

namespace ds::cli {

namespace {

// How long a run may take to stop by itself before its statements are cancelled.
constexpr std::chrono::milliseconds CancelDelay(300);

}  // namespace

SignalWatcher::SignalWatcher(std::function<void()> cancel, std::chrono::milliseconds grace,
                             std::unique_ptr<SignalSource> source, std::function<void()> lastAction)
    : cancel_(std::move(cancel)),
      grace_(grace),
      lastAction_(std::move(lastAction)),
      source_(source ? std::move(source) : std::make_unique<SignalSource>()) {
    thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
    source_->stop();
    thread_.join();
}

void SignalWatcher::throwIfInterrupted() const {
    if (const int received = signal()) {
        throw Interrupted(received);
    }
}

void SignalWatcher::interrupt(int signal) noexcept {
    int none = 0;
    if (signal_.compare_exchange_strong(none, signal, std::memory_order_acq_rel)) {
        source_->raise(signal);
    }
}

void SignalWatcher::watch() {
    const int first = source_->wait(-1);
    if (first <= 0) {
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
    int next = source_->wait(static_cast<int>(cancelDelay.count()));
    if (next == -1) {
        if (cancel_) {
            cancel_();
        }
        next = source_->wait(static_cast<int>((grace_ - cancelDelay).count()));
    }
    if (next != 0) {
        // Still running after the grace time, or asked twice: end now.
        if (lastAction_) {
            lastAction_();
        }
        if (const char* said = InterruptionMessage(received)) {
            const std::string line = std::string("datascript-cli: ") + said + "\n";
            (void)!::write(STDERR_FILENO, line.data(), line.size());
        }
        ::_exit(ExitSignalBase + received);
    }
}

}  // namespace ds::cli
