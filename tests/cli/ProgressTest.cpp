// The progress of a script run on standard error: which table the window's progress calls
// stand for, the rows counted from the lines written, the bar's line and the per-table lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "LineSink.h"
#include "ProgressView.h"
#include "ScriptProgress.h"
#include "TextHelpers.h"

namespace ds::cli {
namespace {

// Records what a view is told, one text per call.
class RecordingView final : public ProgressView {
public:
    // None of the event lists expected in this file holds an "expect" entry, so an unasked call of
    // this would fail the comparison.
    void rowsExpected(std::uint64_t rows) override {
        events.push_back("expect " + std::to_string(rows));
    }
    // Starting from 0 lets a table without any row report "end 0" instead of the count of the
    // table before it.
    void tableStarted(std::size_t number, std::size_t count, const std::string& name) override {
        lastRows = 0;
        events.push_back("start " + std::to_string(number) + "/" + std::to_string(count) + " " +
                         name);
    }
    // Kept but not recorded as an event: how often a view is told the rows is left open, and just
    // the last count shows up at the table's end.
    void rowsWritten(std::uint64_t rows) override { lastRows = rows; }
    void tableFinished() override { events.push_back("end " + std::to_string(lastRows)); }
    void finished(const RunTotals& totals) override {
        events.push_back("finished " + std::to_string(totals.tables));
    }
    void abandoned() override { events.push_back("abandoned"); }

    std::vector<std::string> events;
    std::uint64_t lastRows = 0;
};

TEST(ScriptProgress, EachProgressTextStandsForTheNextLineOfTheList) {
    const std::string separator(GroupSeparator);
    RecordingView view;
    // The separators are entries of the list but not tables, so five entries give a count of 3.
    ScriptProgress progress({"A", separator, "B", "C", separator}, &view, [] {});
    // As the script functions call it: a text per line, the lines of each table in between.
    progress.setText("A");
    progress.lineWritten("SET IDENTITY_INSERT [A] ON");
    progress.lineWritten("INSERT [A] ([Id]) VALUES (1)");
    progress.lineWritten("INSERT [A] ([Id]) VALUES (2)");
    progress.lineWritten("SET IDENTITY_INSERT [A] OFF");
    // The separator is also written to the script, where it counts as no row, like the SET lines
    // around the inserts.
    progress.lineWritten(separator);
    progress.setText(separator);
    // No line follows before the text for C, so B is finished by the next table's start with 0
    // rows.
    progress.setText("B");
    progress.setText("C");
    progress.lineWritten("INSERT [C] ([Id]) VALUES (3)");
    progress.setText(separator);
    progress.finish();
    EXPECT_EQ(view.events, (std::vector<std::string>{"start 1/3 A", "end 2", "start 2/3 B", "end 0",
                                                     "start 3/3 C", "end 1", "finished 3"}));
}

// Uses no view: a null one is allowed, and the check still runs. It throws out of each of the
// three calls, which is how a long run gets stopped from inside the script functions.
TEST(ScriptProgress, EveryCallChecksForAnInterruption) {
    bool interrupted = false;
    ScriptProgress progress({"A"}, nullptr, [&] {
        if (interrupted) {
            throw std::runtime_error("interrupted");
        }
    });
    progress.setText("A");
    progress.lineWritten("INSERT [A] ([Id]) VALUES (1)");
    interrupted = true;
    EXPECT_THROW(progress.lineWritten("INSERT [A] ([Id]) VALUES (2)"), std::runtime_error);
    EXPECT_THROW(progress.processPendingMessages(), std::runtime_error);
    EXPECT_THROW(progress.setText("A"), std::runtime_error);
}

TEST(ScriptProgress, StoredLinesCountTheRowsTheirMakerTallied) {
    // A table's lines that waited in a file arrive at once, carrying the sum of their tallies.
    RecordingView view;
    ScriptProgress progress(
        {"A"}, &view, [] {}, true);
    VectorLineSink file;
    // Passes lines on to the file's sink and reports them to the progress on the way.
    ObservedLineSink observed(file, progress);
    // Tallying just counts. These lines reach neither the file nor the row total, as both
    // comparisons at the end show.
    EXPECT_EQ(observed.tally("INSERT [A] ([Id]) VALUES (1),(2)"), 2u);
    EXPECT_EQ(observed.tally("SET IDENTITY_INSERT [A] ON"), 0u);
    progress.setText("A");
    observed.append("INSERT [A] ([Id]) VALUES (1)");
    StoredLines stored;
    // Deliberately not the 2 rows that the replayed line holds. The total of 6 is 1 appended row
    // plus this 5, so the tally is what counts and the replayed line is not counted again.
    stored.tally = 5;
    stored.replay = [](LineSink& out) { out.append("INSERT [A] ([Id]) VALUES (2),(3)"); };
    observed.appendStored(stored);
    progress.finish();
    EXPECT_EQ(view.events, (std::vector<std::string>{"start 1/1 A", "end 6", "finished 1"}));
    EXPECT_EQ(file.lines, (std::vector<std::string>{"INSERT [A] ([Id]) VALUES (1)",
                                                    "INSERT [A] ([Id]) VALUES (2),(3)"}));
}

// Counting commas or parentheses would not do. N'),(' is a single string value, a doubled quote or
// a doubled ] does not end its string or name, and the parentheses inside CAST(...) are nested,
// not groups of their own.
TEST(ScriptProgress, RowsOfAnInsertLineAreTheGroupsOfItsValuesList) {
    const struct {
        const char* line;
        std::size_t rows;
    } cases[] = {
        {"INSERT [T] ([a],[b]) VALUES (1,N'x')", 1},
        {"INSERT [T] ([a],[b]) VALUES (1,N'x'),(2,NULL),(3,'y')", 3},
        {"INSERT [T] ([a]) VALUES (N'),('),(N'it''s ),( here')", 2},
        {"INSERT [a]](b] ([c)]],(]) VALUES (1),(2)", 2},
        {"INSERT [T] ([v]) VALUES (CAST(N'1' AS int)),(CAST(0x01 AS varbinary(1)))", 2},
        {"SET IDENTITY_INSERT [T] ON", 0},
        {"delete from [T]", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RowsOfInsertLine(c.line), c.rows) << c.line;
    }
}

// Without expected rows the bar shows finished tables: at number 3 of 10 two are done, so two of
// the ten cells are filled, and the tenth table still shows nine. The rate is the table's own,
// 1200 rows in 2 s giving 600 rows/s, while the time at the end is that of the whole run, 65 s
// giving 1:05.
TEST(ProgressBarLine, ShowsCountNameRowsRateAndTimeWithinTheWidth) {
    const struct {
        const char* what;
        std::size_t number;
        std::string name;
        // Without a value both the rows and the rate are left out of the line.
        std::optional<std::uint64_t> rows;
        double seconds;
        double tableSeconds;
        // The name gives way first. At width 50 the fixed parts take 42 columns, so three wide
        // characters and the ellipsis make 49, and a fourth would make 51. At width 40 the bar
        // goes instead, and the rest fits exactly.
        int width;
        std::string line;
    } cases[] = {
        {"everything", 3, "Orders", 1200, 65, 2, 79,
         "[##........] 3/10 Orders  1200 rows  600 rows/s  1:05"},
        {"too early for a rate", 1, "Orders", 3, 0.01, 0.01, 79,
         "[..........] 1/10 Orders  3 rows  0:00"},
        {"no rows for the delete script", 10, "T", std::nullopt, 3700, 1, 79,
         "[#########.] 10/10 T  1:01:40"},
        {"a long name is cut", 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1200, 65, 2, 60,
         "[##........] 3/10 ABCDEFGHIJKL…  1200 rows  600 rows/s  1:05"},
        {"wide characters count two", 3, "订单明细订单明细订单明细", 5, 1, 1, 50,
         "[##........] 3/10 订单明…  5 rows  5 rows/s  0:01"},
        {"a narrow terminal drops the bar", 3, "Orders", 1200, 65, 2, 40,
         "3/10 Orders  1200 rows  600 rows/s  1:05"},
    };
    for (const auto& c : cases) {
        BarState state;
        state.number = c.number;
        state.count = 10;
        state.name = c.name;
        state.rows = c.rows;
        state.seconds = c.seconds;
        state.tableSeconds = c.tableSeconds;
        const std::string line = ProgressBarLine(state, c.width);
        EXPECT_EQ(line, c.line) << c.what;
        // Measured in terminal columns, not bytes, since names may hold wide characters.
        EXPECT_LE(DisplayWidth(line), c.width) << c.what;
    }
}

// With the catalogue's row counts the bar counts rows over all tables and tells the time left;
// a count below what the table holds (stale) neither overfills the bar nor shows a negative time.
TEST(ProgressBarLine, CountsRowsAgainstTheCatalogueAndShowsTheTimeLeft) {
    // Rows of earlier tables count too: 1000 + 1500 of 10000 is 25%, two full cells. Over 10 s
    // that makes 250 rows/s, so the 7500 left take 30 s. The stale case has 5000 rows against 4000
    // expected: the total is raised to 5000 and the bar stays at 99%, because the run is not over
    // yet.
    const struct {
        const char* what;
        std::uint64_t before;
        std::uint64_t rows;
        std::uint64_t expected;
        double seconds;
        std::string line;
    } cases[] = {
        {"a quarter done in ten seconds", 1000, 1500, 10000, 10,
         "[##........] 25% 2/3 Orders  2500/10000 rows  250 rows/s  ETA 0:30  0:10"},
        {"one big table", 0, 999000, 1000000, 100,
         "[#########.] 99% 2/3 Orders  999000/1000000 rows  9990 rows/s  ETA 0:00  1:40"},
        {"a stale count", 0, 5000, 4000, 5,
         "[#########.] 99% 2/3 Orders  5000/5000 rows  1000 rows/s  ETA 0:00  0:05"},
        {"no rows yet", 0, 0, 10000, 0.01, "[..........] 0% 2/3 Orders  0/10000 rows  0:00"},
    };
    for (const auto& c : cases) {
        BarState state;
        state.number = 2;
        state.count = 3;
        state.name = "Orders";
        state.rows = c.rows;
        state.rowsBefore = c.before;
        state.rowsExpected = c.expected;
        state.seconds = c.seconds;
        // The same as the run's time, so the 250 rows/s of the first case can come just from all
        // 2500 rows; the table's own 1500 would give 150.
        state.tableSeconds = c.seconds;
        EXPECT_EQ(ProgressBarLine(state, 100), c.line) << c.what;
    }
}

// Sizes are in units of 1024: 98406 bytes are 96.1 KiB, while 900 stay in bytes. Parts that were
// not set are left out, so the list run shows no more than tables and time, and a count of one
// takes the singular.
TEST(TotalsLine, TablesRowsBytesAndTime) {
    RunTotals script;
    script.tables = 3;
    script.rows = 1200;
    script.bytes = 98406;
    EXPECT_EQ(TotalsLine(script, 2.5), "3 tables, 1200 rows, 96.1 KiB, 0:02");
    script.compressedBytes = 12288;
    script.compression = "gzip";
    EXPECT_EQ(TotalsLine(script, 62), "3 tables, 1200 rows, 96.1 KiB (12.0 KiB gzip), 1:02");
    RunTotals split;
    split.tables = 1;
    split.rows = 1;
    split.bytes = 900;
    split.files = 2;
    EXPECT_EQ(TotalsLine(split, 0), "1 table, 1 row, 900 B in 2 files, 0:00");
    RunTotals list;
    list.tables = 12;
    EXPECT_EQ(TotalsLine(list, 1), "12 tables, 0:01");
}

// The view's output, through a memory stream, with a clock the test moves.
class ViewOutput {
public:
    // The stream keeps the addresses of data_ and size_ and updates them itself. They are declared
    // before file_, so their initial values are set before the stream is opened and cannot
    // overwrite what it stores.
    ViewOutput() : file_(open_memstream(&data_, &size_)) {}
    // The stream is closed first because closing may still write to the buffer. The buffer then
    // belongs to the caller and has to be freed.
    ~ViewOutput() {
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        // The pointer and the size are valid only after a flush, and a later write may move the
        // buffer, hence the copy.
        std::fflush(file_);
        return std::string(data_, size_);
    }
    ProgressClock clock() {
        // Captures this object, so it has to outlive the view that holds the clock. The tests
        // declare it before the view for that reason.
        return [this] { return now; };
    }
    std::chrono::steady_clock::time_point now{};

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

TEST(TableLines, OneLinePerFinishedTable) {
    ViewOutput out;
    // The last argument says whether rows are shown: the second half passes false, and its line
    // holds the time alone.
    auto view = MakeTableLines(out.file(), out.clock(), true);
    view->tableStarted(1, 2, "A");
    view->rowsWritten(7);
    // The time in the line is the clock's difference between the table's start and its end, here
    // 1.50 s.
    out.now += std::chrono::milliseconds(1500);
    view->tableFinished();
    view->tableStarted(2, 2, "B");
    view->abandoned();  // failed in the middle: no line for B
    EXPECT_EQ(out.text(), "[1/2] A: 7 rows, 1.50 s\n");

    ViewOutput deletes;
    auto plain = MakeTableLines(deletes.file(), deletes.clock(), false);
    plain->tableStarted(1, 1, "A");
    plain->tableFinished();
    EXPECT_EQ(deletes.text(), "[1/1] A: 0.00 s\n");
}

TEST(TerminalBar, RedrawsInPlaceAtMostTenTimesASecondAndEndsItsLine) {
    ViewOutput out;
    auto bar = MakeTerminalBar(out.file(), 79, out.clock(), true);
    bar->tableStarted(1, 1, "A");
    for (int i = 1; i <= 1000; ++i) {
        out.now += std::chrono::microseconds(100);  // 1000 rows in 0.1 s
        bar->rowsWritten(static_cast<std::uint64_t>(i));
    }
    bar->tableFinished();
    RunTotals totals;
    totals.tables = 1;
    totals.rows = 1000;
    bar->finished(totals);
    const std::string text = out.text();
    // Each drawing starts with a carriage return, so counting them counts the drawings. The filled
    // bar and the totals take two, which leaves two to four for the start and the 1000 row calls.
    const auto draws = std::count(text.begin(), text.end(), '\r');
    EXPECT_GE(draws, 4);
    EXPECT_LE(draws, 6);
    // The escape sequence clears what a longer earlier line left behind. The line break comes
    // after the totals alone, so all drawings before it share one line. The rate is 1000 rows in
    // 0.1 s.
    EXPECT_TRUE(
        text.ends_with("\r[##########] 1/1 A  1000 rows  10000 rows/s  0:00\x1b[K"
                       "\r1 table, 1000 rows, 0:00\x1b[K\n"))
        << "the last table done fills the bar, and the totals take its place: " << text;

    ViewOutput failed;
    auto abandoned = MakeTerminalBar(failed.file(), 79, failed.clock(), true);
    abandoned->tableStarted(1, 1, "A");
    abandoned->abandoned();
    // No line break follows, so the error message starts on the cleared line itself.
    EXPECT_TRUE(failed.text().ends_with("\r\x1b[K")) << "the bar is cleared for the error line";
}

}  // namespace
}  // namespace ds::cli
