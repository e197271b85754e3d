// The console parts of the Windows command line: Ctrl-C and Ctrl-Break through
// SetConsoleCtrlHandler to the signal watcher's cancel path, and the password question without a
// console.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "CliErrors.h"
#include "ProgressView.h"
#include "SignalWatcher.h"
#include "TerminalPassword.h"

namespace ds::cli {
namespace {

// A console of the test's own, for control events to be sent to; skipped where none can be had.
bool HaveConsole() {
    return ::GetConsoleWindow() != nullptr || ::AllocConsole() || ::GetLastError() == ERROR_ACCESS_DENIED;
}

TEST(WindowsConsole, CtrlCMarksTheRunAndCancelsItsStatements) {
    if (!HaveConsole()) {
        GTEST_SKIP() << "no console to send Ctrl-C to";
    }
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        std::atomic<bool> cancelled{false};
        SignalWatcher watcher([&] { cancelled = true; }, std::chrono::milliseconds(60000));
        EXPECT_EQ(watcher.signal(), 0);
        ASSERT_TRUE(::GenerateConsoleCtrlEvent(event, 0)) << ::GetLastError();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cancelled && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(watcher.signal(), SIGINT);
        EXPECT_TRUE(cancelled) << "the statements were not cancelled";
        try {
            watcher.throwIfInterrupted();
            ADD_FAILURE() << "no Interrupted";
        } catch (const Interrupted& interrupted) {
            EXPECT_EQ(ExitSignalBase + interrupted.signal(), 130);
        }
    }
}

TEST(WindowsConsole, PipesAreNoTerminal) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write), 0);
    EXPECT_FALSE(IsTerminal(fd));
    EXPECT_EQ(TerminalColumns(fd), 0);
    ::_close(fd);
    ::CloseHandle(read);
}

TEST(WindowsConsole, NoConsoleMeansNoPasswordQuestion) {
    ::FreeConsole();
    EXPECT_THROW((void)AskPasswordOnTerminal("sa", [] {}), UsageFailure);
}

}  // namespace
}  // namespace ds::cli
