// What datascript-cli shows of a script run on standard error: a one-line bar on a terminal, or
// one line per finished table otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ds::cli {

class ProgressView {
public:
    virtual ~ProgressView() = default;
    // Table `number` (from 1) of `count` begins.
    virtual void tableStarted(std::size_t number, std::size_t count, const std::string& name) = 0;
    // The table begun last has written `rows` rows so far.
    virtual void rowsWritten(std::uint64_t rows) = 0;
    // The table begun last is done.
    virtual void tableFinished() = 0;
    // The run succeeded; the view ends its output.
    virtual void finished() = 0;
    // The run failed or was interrupted; the view clears what it drew.
    virtual void abandoned() = 0;
};

// The clock of a view; tests give a fixed one.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;
// Called, once, when the view's output turns out to be a closed pipe (EPIPE); the view writes
// nothing more then.
using OutputClosed = std::function<void()>;

// Whether `fd` is a terminal (on Windows a console), and its width in columns (0 when unknown).
bool IsTerminal(int fd);
int TerminalColumns(int fd);

// The bar: "[#####.....] k/n name  rows rows  r rows/s  m:ss", redrawn in place at most ten
// times a second, fitted to `width` columns. Without `countsRows` (the delete script) the rows
// are left out.
std::unique_ptr<ProgressView> MakeTerminalBar(std::FILE* out, int width, ProgressClock clock,
                                              bool countsRows, OutputClosed closed = {});

// One line per table when it ends: "[k/n] name: rows rows, s.ss s" (without the rows unless
// `countsRows`).
std::unique_ptr<ProgressView> MakeTableLines(std::FILE* out, ProgressClock clock, bool countsRows,
                                             OutputClosed closed = {});

// The bar when `out` is a terminal (its width from the terminal) and `barAllowed`, else the
// lines. The caller forbids the bar when the script itself goes to the same terminal, where
// the two would overwrite each other.
std::unique_ptr<ProgressView> MakeProgressView(std::FILE* out, bool countsRows, bool barAllowed,
                                               OutputClosed closed = {});

// The bar's line for the given state, without the carriage return; `width` columns at most
// (wide characters count two). `rows` nullopt leaves the rows and the rate out. The bar counts
// the tables done: those before `number`, and that one too once `tableDone`.
std::string ProgressBarLine(std::size_t number, std::size_t count, const std::string& name,
                            std::optional<std::uint64_t> rows, double seconds, double tableSeconds,
                            int width, bool tableDone = false);

// The number of terminal columns `text` (UTF-8) takes.
int DisplayWidth(const std::string& text);

}  // namespace ds::cli
