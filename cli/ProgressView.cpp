#include "ProgressView.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>

#include "CliText.h"

namespace ds::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr int BarCells = 10;
constexpr double EtaAfterSeconds = 1.0;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The code point at `i` of UTF-8 text and the length of its sequence (a broken byte counts one).
std::pair<char32_t, std::size_t> CodePointAt(const std::string& text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80         ? 1
                         : byte >> 5 == 0x6  ? 2
                         : byte >> 4 == 0xE  ? 3
                         : byte >> 3 == 0x1E ? 4
                                             : 1;
    if (i + length > text.size()) {
        length = 1;
    }
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return {c, length};
}

// East Asian wide and full-width characters take two columns.
int CodePointWidth(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        return 0;
    }
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The longest start of `text` that fits `width` columns; "…" ends it when cut.
std::string FitName(const std::string& text, int width) {
    if (DisplayWidth(text) <= width) {
        return text;
    }
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = CodePointAt(text, i);
        const int w = CodePointWidth(c);
        if (used + w > width - 1) {
            break;
        }
        out.append(text, i, length);
        used += w;
        i += length;
    }
    return width >= 1 ? out + "…" : out;
}

// The output of a view: written and flushed, until it turns out to be a closed pipe.
class ViewOutput {
public:
    ViewOutput(std::FILE* out, OutputClosed closed) : out_(out), closed_(std::move(closed)) {}

    std::FILE* file() const { return open_ ? out_ : nullptr; }

    // Flushes what was written; a closed pipe is told once and written to no more.
    void flush() {
        if (!open_) {
            return;
        }
        // Standard error writes at once, so the failure shows in the stream's error mark.
        const bool failed = std::fflush(out_) != 0 || std::ferror(out_) != 0;
        if (failed && errno == EPIPE) {
            open_ = false;
            if (closed_) {
                closed_();
            }
        }
        std::clearerr(out_);
    }

private:
    std::FILE* out_;
    OutputClosed closed_;
    bool open_ = true;
};

std::string Elapsed(double seconds) {
    const auto total = static_cast<long long>(seconds);
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

// "96.1 KiB": bytes in the largest binary unit below 1024 of it, one decimal.
std::string ByteSize(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

class TerminalBar final : public ProgressView {
public:
    TerminalBar(std::FILE* out, int width, ProgressClock clock, bool countsRows,
                OutputClosed closed)
        : out_(out, std::move(closed)),
          width_(width),
          clock_(std::move(clock)),
          countsRows_(countsRows),
          start_(clock_()) {}

    void rowsExpected(std::uint64_t rows) override { state_.rowsExpected = rows; }

    void tableStarted(std::size_t number, std::size_t count, const std::string& name) override {
        if (state_.tableDone && state_.rows) {
            state_.rowsBefore += *state_.rows;
        }
        state_.number = number;
        state_.count = count;
        state_.name = name;
        if (countsRows_) {
            state_.rows = 0;
        }
        state_.tableDone = false;
        tableStart_ = clock_();
        draw(tableStart_);
    }

    void rowsWritten(std::uint64_t rows) override {
        if (countsRows_) {
            state_.rows = rows;
        }
        const auto now = clock_();
        if (now - drawn_ >= RedrawInterval) {
            draw(now);
        }
    }

    void tableFinished() override {
        state_.tableDone = true;
        draw(clock_());
    }

    void finished(const RunTotals& totals) override {
        const std::string line = TotalsLine(totals, Seconds(clock_() - start_));
        write("\r" + (DisplayWidth(line) > width_ ? FitName(line, width_) : line) + "\x1b[K\n");
    }

    void abandoned() override {
        if (drawnOnce_) {
            write("\r\x1b[K");
        }
    }

private:
    void draw(Clock::time_point now) {
        drawn_ = now;
        drawnOnce_ = true;
        state_.seconds = Seconds(now - start_);
        state_.tableSeconds = Seconds(now - tableStart_);
        write("\r" + ProgressBarLine(state_, width_) + "\x1b[K");
    }

    void write(const std::string& text) {
        if (std::FILE* file = out_.file()) {
            std::fputs(text.c_str(), file);
            out_.flush();
        }
    }

    ViewOutput out_;
    int width_;
    ProgressClock clock_;
    bool countsRows_;
    Clock::time_point start_;
    Clock::time_point tableStart_;
    Clock::time_point drawn_{};
    bool drawnOnce_ = false;
    BarState state_;
};

class TableLines final : public ProgressView {
public:
    TableLines(std::FILE* out, ProgressClock clock, bool countsRows, OutputClosed closed)
        : out_(out, std::move(closed)),
          clock_(std::move(clock)),
          countsRows_(countsRows),
          start_(clock_()) {}

    void rowsExpected(std::uint64_t) override {}

    void tableStarted(std::size_t number, std::size_t count, const std::string& name) override {
        number_ = number;
        count_ = count;
        name_ = name;
        rows_ = 0;
        tableStart_ = clock_();
        open_ = true;
    }

    void rowsWritten(std::uint64_t rows) override { rows_ = rows; }

    void tableFinished() override {
        if (!open_) {
            return;
        }
        open_ = false;
        const double seconds = Seconds(clock_() - tableStart_);
        std::FILE* file = out_.file();
        if (file == nullptr) {
            return;
        }
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", seconds);
        const std::string number = std::to_string(number_);
        const std::string count = std::to_string(count_);
        const std::string line = countsRows_
                                     ? Tr("[{0}/{1}] {2}: {3} rows, {4} s",
                                          {number, count, name_, std::to_string(rows_), time})
                                     : Tr("[{0}/{1}] {2}: {3} s", {number, count, name_, time});
        std::fprintf(file, "%s\n", line.c_str());
        out_.flush();
    }

    void finished(const RunTotals& totals) override {
        if (std::FILE* file = out_.file()) {
            std::fprintf(file, "%s\n", TotalsLine(totals, Seconds(clock_() - start_)).c_str());
            out_.flush();
        }
    }
    void abandoned() override {}

private:
    ViewOutput out_;
    ProgressClock clock_;
    bool countsRows_;
    Clock::time_point start_;
    Clock::time_point tableStart_;
    bool open_ = false;
    std::size_t number_ = 0;
    std::size_t count_ = 0;
    std::string name_;
    std::uint64_t rows_ = 0;
};

}  // namespace

int DisplayWidth(const std::string& text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = CodePointAt(text, i);
        width += CodePointWidth(c);
        i += length;
    }
    return width;
}

std::string ProgressBarLine(const BarState& state, int width) {
    const bool byRows = state.rowsExpected && state.rows && *state.rowsExpected > 0;
    const std::uint64_t done = state.rowsBefore + state.rows.value_or(0);
    // Counts may be stale: the bar stays short of full, and its total grows with what is done.
    const std::uint64_t expected = byRows ? std::max(*state.rowsExpected, done) : 0;
    double fraction = 0;
    if (byRows) {
        fraction = std::min(static_cast<double>(done) / static_cast<double>(expected), 0.99);
    } else if (state.count > 0) {
        const std::size_t tables = state.number > 0 ? state.number - (state.tableDone ? 0 : 1) : 0;
        fraction = static_cast<double>(tables) / static_cast<double>(state.count);
    }
    const auto filled =
        std::min<std::size_t>(BarCells, static_cast<std::size_t>(fraction * BarCells + 1e-9));
    std::string bar = "[" + std::string(filled, '#') + std::string(BarCells - filled, '.') + "] ";
    if (byRows) {
        bar += std::to_string(static_cast<int>(fraction * 100)) + "% ";
    }
    const std::string counter =
        std::to_string(state.number) + "/" + std::to_string(state.count) + " ";
    std::string figures;
    if (byRows) {
        figures += "  " + Tr("{0}/{1} rows", {std::to_string(done), std::to_string(expected)});
        if (state.seconds >= 0.05 && done > 0) {
            const double rate = static_cast<double>(done) / state.seconds;
            figures += "  " + Tr("{0} rows/s", {std::to_string(std::llround(rate))});
            // The first second's rate, the connection and the first reads in it, says little.
            if (state.seconds >= EtaAfterSeconds) {
                figures +=
                    "  " + Tr("ETA {0}", {Elapsed(static_cast<double>(expected - done) / rate)});
            }
        }
    } else if (state.rows) {
        figures += "  " + Tr("{0} rows", {std::to_string(*state.rows)});
        if (state.tableSeconds >= 0.05) {
            const double rate = static_cast<double>(*state.rows) / state.tableSeconds;
            figures += "  " + Tr("{0} rows/s", {std::to_string(std::llround(rate))});
        }
    }
    figures += "  " + Elapsed(state.seconds);
    const int fixed = DisplayWidth(bar) + DisplayWidth(counter) + DisplayWidth(figures);
    if (fixed + 4 > width) {
        bar.clear();  // narrow terminal: the counter, name and figures only
    }
    const int room = width - DisplayWidth(bar) - DisplayWidth(counter) - DisplayWidth(figures);
    std::string line = bar + counter + FitName(state.name, std::max(room, 1)) + figures;
    if (DisplayWidth(line) > width) {
        line = FitName(line, width);
    }
    return line;
}

std::string TotalsLine(const RunTotals& totals, double seconds) {
    const std::string tables = std::to_string(totals.tables);
    std::string line = totals.tables == 1 ? Tr("{0} table", {tables}) : Tr("{0} tables", {tables});
    const std::string comma = Tr(", ");
    if (totals.rows) {
        const std::string rows = std::to_string(*totals.rows);
        line += comma + (*totals.rows == 1 ? Tr("{0} row", {rows}) : Tr("{0} rows", {rows}));
    }
    if (totals.bytes) {
        line += comma + ByteSize(*totals.bytes);
        if (totals.compressedBytes) {
            line += Tr(" ({0} {1})", {ByteSize(*totals.compressedBytes), totals.compression});
        }
        if (totals.files) {
            line += Tr(" in {0} files", {std::to_string(*totals.files)});
        }
    }
    return line + comma + Elapsed(seconds);
}

bool IsTerminal(int fd) {
#ifdef _WIN32
    // A console; the C runtime's isatty also says so of NUL and other character devices.
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &mode) != 0;
#else
    return ::isatty(fd) == 1;
#endif
}

int TerminalColumns(int fd) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return 0;
#else
    winsize size{};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
#endif
}

std::unique_ptr<ProgressView> MakeTerminalBar(std::FILE* out, int width, ProgressClock clock,
                                              bool countsRows, OutputClosed closed) {
    return std::make_unique<TerminalBar>(out, width, std::move(clock), countsRows,
                                         std::move(closed));
}

std::unique_ptr<ProgressView> MakeTableLines(std::FILE* out, ProgressClock clock, bool countsRows,
                                             OutputClosed closed) {
    return std::make_unique<TableLines>(out, std::move(clock), countsRows, std::move(closed));
}

std::unique_ptr<ProgressView> MakeProgressView(std::FILE* out, bool countsRows, bool barAllowed,
                                               OutputClosed closed) {
    ProgressClock clock = [] { return Clock::now(); };
    const int fd = ::fileno(out);
    if (barAllowed && IsTerminal(fd)) {
        // One column less than the terminal's, so that a full line never wraps.
        const int columns = TerminalColumns(fd);
        const int width = columns > 0 ? columns - 1 : 79;
        return MakeTerminalBar(out, width, std::move(clock), countsRows, std::move(closed));
    }
    return MakeTableLines(out, std::move(clock), countsRows, std::move(closed));
}

}  // namespace ds::cli
