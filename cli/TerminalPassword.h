// Asking for a password on the controlling terminal, without echo.
#pragma once

#include <functional>
#include <string>

namespace ds::cli {

// Writes "Password for USER: " to the terminal and reads one line with echo off; echo is
// restored whatever happens. `checkInterrupted` runs while it waits, so that Ctrl-C ends the
// question (its exception passes through). Throws UsageFailure when there is no terminal.
std::string AskPasswordOnTerminal(const std::string& user,
                                  const std::function<void()>& checkInterrupted);

}  // namespace ds::cli
