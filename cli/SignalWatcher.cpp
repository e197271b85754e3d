#include "SignalWatcher.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "CliErrors.h"
#include "SignalSource.h"

namespace ds::cli {

namespace {

// How long a run may take to stop by itself before its statements are cancelled.
constexpr std::chrono::milliseconds CancelDelay(300);

}  // namespace

SignalWatcher::SignalWatcher(std::function<void()> cancel, std::chrono::milliseconds grace)
    : cancel_(std::move(cancel)), grace_(grace), source_(std::make_unique<SignalSource>()) {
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

void SignalWatcher::watch() {
    const int first = source_->wait(-1);
    if (first <= 0) {
        return;
    }
    signal_.store(first, std::memory_order_release);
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
        static constexpr char Message[] = "datascript-cli: interrupted\n";
        (void)!::write(STDERR_FILENO, Message, sizeof Message - 1);
        ::_exit(ExitSignalBase + first);
    }
}

}  // namespace ds::cli
