// The server's trace on standard error: one line per event, lines of concurrent sessions kept
// whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <string_view>

namespace ds::tds {

class Log {
public:
    Log(std::ostream& out, bool verbose) : out_(out), verbose_(verbose) {}

    // Always written: start, stop and faults.
    void info(std::string_view line) { write(line); }
    // Written with --verbose: logins and the statements received.
    void trace(std::string_view line) {
        if (verbose_) {
            write(line);
        }
    }

    // The number of the statement received now, counting from 1 over every session, by which
    // its trace names it (a benchmark counts the statements a run sends from it).
    std::uint64_t nextStatement() { return ++statements_; }

private:
    void write(std::string_view line) {
        std::lock_guard lock(mutex_);
        out_ << line << '\n' << std::flush;
    }

    std::ostream& out_;
    bool verbose_;
    std::mutex mutex_;
    std::atomic<std::uint64_t> statements_ = 0;
};

}  // namespace ds::tds
