// What datascript-cli shows of a run on standard error: a one-line bar on a terminal, or one
// line per finished table otherwise, and at the end a line with the totals. Where the rows to
// come are known (the catalogue's row counts), the bar counts rows and shows the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ds::cli {

// What a finished run did, for its last line.
struct RunTotals {
    std::size_t tables = 0;
    std::optional<std::uint64_t> rows;   // the rows of an insert script
    std::optional<std::uint64_t> bytes;  // a script's bytes, line ends included
    // What the bytes became: those of a compressed file ("gzip", "zstd"), or the files of a
    // split script.
    std::optional<std::uint64_t> compressedBytes;
    std::string compression;
    std::optional<std::size_t> files;
};

// The totals line: "3 tables, 1200 rows, 96.1 KiB (12.0 KiB gzip), 0:02".
std::string TotalsLine(const RunTotals& totals, double seconds);

class ProgressView {
public:
    virtual ~ProgressView() = default;
    // The rows the run will write in all, as the catalogue counts them (perhaps stale); the bar
    // then counts rows against them. Called before the first table, or not at all.
    virtual void rowsExpected(std::uint64_t rows) = 0;
    // Table `number` (from 1) of `count` begins.
    virtual void tableStarted(std::size_t number, std::size_t count, const std::string& name) = 0;
    // The table begun last has written `rows` rows so far.
    virtual void rowsWritten(std::uint64_t rows) = 0;
    // The table begun last is done.
    virtual void tableFinished() = 0;
    // The run succeeded; the view ends its output with the totals line.
    virtual void finished(const RunTotals& totals) = 0;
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
// times a second, fitted to `width` columns; with the rows expected, "[####......] 41% k/n name
// done/expected rows  r rows/s  ETA m:ss  m:ss". Without `countsRows` (the delete script, the
// order lists) the rows are left out. At the end the totals line takes the bar's place.
std::unique_ptr<ProgressView> MakeTerminalBar(std::FILE* out, int width, ProgressClock clock,
                                              bool countsRows, OutputClosed closed = {});

// One line per table when it ends: "[k/n] name: rows rows, s.ss s" (without the rows unless
// `countsRows`), and the totals line at the end.
std::unique_ptr<ProgressView> MakeTableLines(std::FILE* out, ProgressClock clock, bool countsRows,
                                             OutputClosed closed = {});

// The bar when `out` is a terminal (its width from the terminal) and `barAllowed`, else the
// lines. The caller forbids the bar when the script itself goes to the same terminal, where
// the two would overwrite each other.
std::unique_ptr<ProgressView> MakeProgressView(std::FILE* out, bool countsRows, bool barAllowed,
                                               OutputClosed closed = {});

// What the bar shows.
struct BarState {
    std::size_t number = 0;  // the table begun last, from 1
    std::size_t count = 0;
    std::string name;
    bool tableDone = false;
    std::optional<std::uint64_t> rows;          // of that table; nullopt leaves rows and rate out
    std::uint64_t rowsBefore = 0;               // of the tables before it
    std::optional<std::uint64_t> rowsExpected;  // of the whole run
    double seconds = 0;                         // since the run began
    double tableSeconds = 0;                    // since the table began
};

// The bar's line for the given state, without the carriage return; `width` columns at most
// (wide characters count two). Without the rows expected the bar counts the tables done: those
// before `number`, and that one too once `tableDone`, and the rate is the table's; with them it
// counts the rows done against those expected (never past 99% before the end, stale counts
// allowed for), the rate is the run's and the time left is what the rows to come take at it,
// shown once the run is a second old.
std::string ProgressBarLine(const BarState& state, int width);

// The number of terminal columns `text` (UTF-8) takes.
int DisplayWidth(const std::string& text);

}  // namespace ds::cli
