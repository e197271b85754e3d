// datascript-cli run as a child process, as a shell runs it: its own session (no controlling
// terminal), standard input from /dev/null (or a file), standard output and error captured in
// files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ds::e2e {

// Where the program's standard streams go, when not to the defaults.
struct CliStreams {
    std::filesystem::path input = "/dev/null";
    int output = -1;  // a descriptor in place of the captured standard output, e.g. a pipe
    int error = -1;   // the same for standard error
};

class CliProcess {
public:
    // Starts the program with `arguments`; `environment` entries ("NAME=VALUE") are added to the
    // test's environment, from which DATASCRIPT_PASSWORD, sqlcmd's variables and the locale's
    // are removed first (LANG is C.UTF-8 unless given). The captured files go
    // into `folder`, unless `streams` names descriptors for them. Throws std::runtime_error when
    // it cannot start.
    CliProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const CliStreams& streams = {});
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    // Kills the program if it still runs.
    ~CliProcess();

    pid_t pid() const { return pid_; }
    // Waits for the end: the exit code, 128 + the signal when a signal ended it, or -1 when it
    // had to be killed after `timeout`.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end.
CliResult RunCliProgram(const std::filesystem::path& folder,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {},
                        const std::filesystem::path& input = "/dev/null");

}  // namespace ds::e2e
