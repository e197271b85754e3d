// The signal watcher in this test's own process: it keeps watching when poll fails, takes SIGHUP
// as it takes Ctrl-C, and takes a closed pipe reported by a writer as SIGPIPE, once.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "CliErrors.h"
#include "SignalSource.h"
#include "SignalWatcher.h"

namespace ds::cli {
namespace {

using namespace std::chrono_literals;

// Fails the first polls as the kernel does for want of memory, then polls.
std::atomic<int> failedPolls{0};
int PollFailingAtFirst(pollfd* fds, nfds_t count, int timeout) {
    if (failedPolls < 5) {
        ++failedPolls;
        errno = ENOMEM;
        return -1;
    }
    return ::poll(fds, count, timeout);
}

bool Within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(SignalWatcher, KeepsWatchingWhenPollFailsAndTakesAHangupAsCtrlC) {
    std::atomic<int> cancels{0};
    SignalWatcher watcher([&] { ++cancels; }, 10s,
                          std::make_unique<SignalSource>(PollFailingAtFirst));
    ASSERT_TRUE(Within(2s, [] { return failedPolls >= 5; }));
    ::kill(::getpid(), SIGHUP);
    ASSERT_TRUE(Within(2s, [&] { return watcher.signal() != 0; })) << "the watcher stopped";
    EXPECT_EQ(watcher.signal(), SIGHUP);
    EXPECT_THROW(watcher.throwIfInterrupted(), Interrupted);
    // The run is still going a moment later: its statements are cancelled.
    EXPECT_TRUE(Within(2s, [&] { return cancels == 1; }));
}

TEST(SignalWatcher, AClosedPipeInterruptsTheRunOnce) {
    std::atomic<int> cancels{0};
    SignalWatcher watcher([&] { ++cancels; }, 10s);
    EXPECT_EQ(watcher.signal(), 0);
    watcher.interrupt(SIGPIPE);
    EXPECT_EQ(watcher.signal(), SIGPIPE);
    try {
        watcher.throwIfInterrupted();
        ADD_FAILURE() << "not interrupted";
    } catch (const Interrupted& interrupted) {
        EXPECT_EQ(interrupted.signal(), SIGPIPE);
    }
    // The unwinding run meets the closed pipe again: that is no second signal, which would end
    // the process at once.
    watcher.interrupt(SIGPIPE);
    EXPECT_TRUE(Within(2s, [&] { return cancels == 1; }));
    EXPECT_EQ(watcher.signal(), SIGPIPE);
    EXPECT_EQ(InterruptionMessage(SIGPIPE), nullptr);
    EXPECT_STREQ(InterruptionMessage(SIGHUP), "hangup");
}

// A second Ctrl-C ends the process at once, without the unwinding that would remove the run's
// temporary files: the last action removes them first.
TEST(SignalWatcherDeathTest, ASecondSignalEndsAtOnceAfterTheLastAction) {
    const std::filesystem::path left =
        std::filesystem::temp_directory_path() /
        (".datascript-watcher-" + std::to_string(::getpid()) + ".tmp");
    { std::ofstream(left) << "part of a script"; }
    EXPECT_EXIT(
        {
            SignalWatcher watcher({}, 10s, nullptr, [&left] { std::filesystem::remove(left); });
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(100ms);
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(10s);
        },
        ::testing::ExitedWithCode(ExitSignalBase + SIGINT), "interrupted");
    EXPECT_FALSE(std::filesystem::exists(left));
    std::filesystem::remove(left);
}

}  // namespace
}  // namespace ds::cli
