// Follows a run through the calls the window's progress label gets: the script functions and the
// order-list commands set the progress text once for every line of the source list, in order,
// so the k-th text stands for the k-th line. Rows are counted from the INSERT lines written (one
// row each, or the rows of its VALUES list when a statement carries several), from the tally of
// lines handed over at once (a block that waited in a temporary file), or asked of the one who
// counts them where the blocks go to files of their own on other threads. Every call also checks
// whether the run was interrupted, so that Ctrl-C stops it between statements.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LineSink.h"
#include "ProgressSink.h"
#include "ProgressView.h"

namespace ds::cli {

class ScriptProgress final : public ProgressSink {
public:
    // `view` may be null (no progress shown); `checkInterrupted` throws to stop the run;
    // `severalRowsPerInsert` when an INSERT may carry more than one row.
    ScriptProgress(std::vector<std::string> sourceList, ProgressView* view,
                   std::function<void()> checkInterrupted, bool severalRowsPerInsert = false);

    // The rows the catalogue counts for the tables, in list order: when every table has a
    // count, the view counts the run's rows against their sum.
    void expectRows(const std::vector<std::optional<std::uint64_t>>& tableRows);
    // Where the tables' blocks are written on other threads: the rows written so far of table
    // `index` (from 0), asked while the run waits and when the table ends, in place of counting
    // lines.
    void countRowsWith(std::function<std::uint64_t(std::size_t index)> tableRows);

    void show() override {}
    void hide() override {}
    void setText(const std::string& text) override;
    void processPendingMessages() override;

    // A script line is about to be written.
    void lineWritten(std::string_view line);
    // Lines that carry `rows` rows (the sum of rowsOf) are about to be written at once.
    void linesWritten(std::uint64_t rows);
    // The rows that an INSERT line carries; 0 for any other line. Any thread may ask.
    std::uint64_t rowsOf(std::string_view line) const;
    // The run succeeded: the view ends with the totals, whose tables, unless given, are those
    // of the source list.
    void finish(RunTotals totals = {});
    // The run failed.
    void abandon();
    // The rows of the tables finished so far.
    std::uint64_t rows() const { return totalRows_; }

private:
    void endTable();

    std::vector<std::string> sourceList_;
    ProgressView* view_;
    std::function<void()> checkInterrupted_;
    bool severalRowsPerInsert_;
    std::function<std::uint64_t(std::size_t index)> tableRows_;
    std::size_t tableCount_ = 0;
    std::size_t nextLine_ = 0;
    std::size_t tableNumber_ = 0;
    bool inTable_ = false;
    std::uint64_t rows_ = 0;
    std::uint64_t totalRows_ = 0;
};

// The rows an INSERT line of the script carries: the parenthesised groups of its VALUES list
// (brackets and quoted literals skipped, so a value holding "),(" counts once); 0 for any other
// line.
std::size_t RowsOfInsertLine(std::string_view line);

// Passes every line on to `inner`, telling `progress` first.
class ObservedLineSink final : public LineSink {
public:
    ObservedLineSink(LineSink& inner, ScriptProgress& progress)
        : inner_(inner), progress_(progress) {}
    void append(std::string_view line) override {
        progress_.lineWritten(line);
        inner_.append(line);
    }
    std::uint64_t tally(std::string_view line) const override { return progress_.rowsOf(line); }
    void appendStored(const StoredLines& lines) override {
        progress_.linesWritten(lines.tally);
        inner_.appendStored(lines);
    }

private:
    LineSink& inner_;
    ScriptProgress& progress_;
};

}  // namespace ds::cli
