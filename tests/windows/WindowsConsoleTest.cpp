// The console parts of the Windows command line: Ctrl-C and Ctrl-Break through
// SetConsoleCtrlHandler to the signal watcher's cancel path, and the password question without a
// console.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "CliErrors.h"
#include "ProgressView.h"
#include "SignalSource.h"
#include "SignalWatcher.h"
#include "TerminalPassword.h"

namespace ds::cli {
namespace {

// Sends `event` to this process's console, or where Wine cannot (it has no console to send
// from), hands it to the console control handler as the system would.
void Send(DWORD event) {
    if (::GetConsoleWindow() == nullptr) {
        (void)::AllocConsole();
    }
    if (!::GenerateConsoleCtrlEvent(event, 0)) {
        std::printf("GenerateConsoleCtrlEvent failed (error %lu): the handler is called directly\n",
                    ::GetLastError());
        ASSERT_TRUE(HandleConsoleEvent(event));
    }
}

TEST(WindowsConsole, CtrlCAndCtrlBreakMarkTheRunAndCancelItsStatements) {
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        std::atomic<bool> cancelled{false};
        SignalWatcher watcher([&] { cancelled = true; }, std::chrono::milliseconds(60000));
        EXPECT_EQ(watcher.signal(), 0);
        Send(event);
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

TEST(WindowsConsole, ClosingTheConsoleIsATerminateSignal) {
    SignalWatcher watcher(nullptr, std::chrono::milliseconds(60000));
    // The handler keeps a close event until the process ends; here it gives up after a while.
    std::thread closing([] { EXPECT_TRUE(HandleConsoleEvent(CTRL_CLOSE_EVENT)); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (watcher.signal() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(watcher.signal(), SIGTERM);
    EXPECT_EQ(ExitSignalBase + watcher.signal(), 143);
    closing.join();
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
