// The failures that end a datascript-cli run, and its exit codes.
#pragma once

#include <stdexcept>
#include <string>

namespace ds::cli {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;
// 128 + the signal's number, as shells report a process ended by it.
inline constexpr int ExitSignalBase = 128;

// A command failed; what() is the one line for standard error: what failed and why.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A usage error found after the command line was read (a password variable that is not set,
// say); what() is the hint.
class UsageFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The numbers of SIGHUP and SIGPIPE, which the Windows C runtime does not name: a dropped terminal,
// and a write to a closed pipe (the run then exits with 128 + these, as on POSIX).
inline constexpr int HangupSignal = 1;
inline constexpr int ClosedPipeSignal = 13;

// The run was interrupted by SIGINT, SIGTERM or SIGHUP, or ended by a closed pipe (SIGPIPE).
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal) : std::runtime_error("interrupted"), signal_(signal) {}
    int signal() const { return signal_; }

private:
    int signal_;
};

// What the line on standard error says when `signal` ended the run ("interrupted" for SIGINT,
// "terminated", "hangup"), or null for SIGPIPE, which ends the run quietly as shells expect of
// the writer of a closed pipe.
const char* InterruptionMessage(int signal);

// `text` on one line: line breaks become "; " (a driver's error holds one record a line).
std::string OneLine(const std::string& text);

}  // namespace ds::cli
