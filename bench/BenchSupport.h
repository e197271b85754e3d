// What the benchmarks share: option numbers, a temporary folder, the export command run as the
// button runs it, and the process's processor time and peak memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DataModule.h"
#include "MessageSink.h"
#include "ScriptExport.h"

namespace ds::bench {

// Prints `problem` and the usage line, and ends the program with status 2.
[[noreturn]] void Usage(const std::string& problem, const char* usage);

// A whole number from minimum to maximum, else Usage.
std::uint64_t ParseCount(const std::string& text, const char* option, std::uint64_t minimum,
                         std::uint64_t maximum, const char* usage);

// A folder of its own under the system's temporary directory, removed with everything in it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* prefix);
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ExportRun {
    double seconds = 0;    // wall time
    double processor = 0;  // processor time of all threads of this process
};

// Runs the insert script command on `tables` into `script` as the button does, the file chosen
// in advance, and times it. Throws std::runtime_error when the command shows anything but
// success. A script left by an earlier run is removed first, so that no run pays for freeing
// the old file's blocks.
ExportRun TimedExport(const std::vector<std::string>& tables, DataModule& dm,
                      const std::filesystem::path& script);

// Processor time of the whole process so far, user and system, all threads.
double ProcessorSeconds();

// Processor time of process `pid` so far (from /proc), or 0 when it cannot be read.
double ProcessorSecondsOf(pid_t pid);

// The peak resident memory of this process (VmHWM), and its reset to the present resident
// memory, so that each run can be measured on its own. ResetPeakResident returns false where
// the kernel refuses it; the peak then counts from the start of the process.
long PeakResidentKilobytes(pid_t pid = 0);
bool ResetPeakResident(pid_t pid = 0);

// Rate of `amount` per second; 0 for no time.
double PerSecond(double amount, double seconds);

// A fresh random password for a benchmark's server, so that no fixed one is built in.
std::string RandomPassword();

}  // namespace ds::bench
