// The server's trace on standard error: one line per event, lines of concurrent sessions kept
// whole.
#pragma once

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

private:
    void write(std::string_view line) {
        std::lock_guard lock(mutex_);
        out_ << line << '\n' << std::flush;
    }

    std::ostream& out_;
    bool verbose_;
    std::mutex mutex_;
};

}  // namespace ds::tds
