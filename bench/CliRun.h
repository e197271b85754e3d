// datascript-cli run as a child process for the benchmark: its wall time and peak memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ds::bench {

struct CliRunResult {
    double seconds = 0;  // wall time
    long peakKb = 0;     // peak resident memory of the program (its VmHWM, read as it runs)
};

// Runs the program at `program` with `arguments` and the environment of this process plus
// `extraEnvironment` ("NAME=VALUE"), its standard output and error into `errorFile`. Throws
// std::runtime_error when it cannot start or does not end with status 0 (naming the file).
CliRunResult RunCli(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extraEnvironment,
                    const std::filesystem::path& errorFile);

}  // namespace ds::bench
