/*
 * Turns a run's progress texts and written lines into table and row events for the view. Each
 * setText closes the table before it and takes the next source line; rows gather in rows_ until
 * endTable adds them to totalRows_. Once countRowsWith has given a counter, written lines no
 * longer count and the counter's answer replaces rows_. No text follows the last table, so finish
 * has to close it.
 */
#include "ScriptProgress.h"

#include "TextHelpers.h"

namespace ds::cli {

std::size_t RowsOfInsertLine(std::string_view line) {
    if (!line.starts_with("INSERT ")) {
        return 0;
    }
    // Groups opened at depth 0: the column list, then one per row.
    std::size_t groups = 0;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '[' || c == '\'') {
            const char close = c == '[' ? ']' : '\'';
            // A doubled closing character stands for itself.
            for (++i; i < line.size(); ++i) {
                if (line[i] == close) {
                    if (i + 1 < line.size() && line[i + 1] == close) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (c == '(') {
            if (depth++ == 0) {
                ++groups;
            }
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    // The column list is one of the groups, hence the minus one: "INSERT INTO [t] ([a]) VALUES
    // (1), (f(2))" opens three at depth 0 and gives 2, as the parenthesis after f opens at depth
    // 1.
    return groups > 0 ? groups - 1 : 0;
}

ScriptProgress::ScriptProgress(std::vector<std::string> sourceList, ProgressView* view,
                               std::function<void()> checkInterrupted, bool severalRowsPerInsert)
    : sourceList_(std::move(sourceList)),
      view_(view),
      checkInterrupted_(std::move(checkInterrupted)),
      severalRowsPerInsert_(severalRowsPerInsert) {
    for (const std::string& line : sourceList_) {
        // setText skips separators by the same test, which keeps the table number in step with
        // this count.
        if (!IsGroupSeparator(line)) {
            ++tableCount_;
        }
    }
}

void ScriptProgress::expectRows(const std::vector<std::optional<std::uint64_t>>& tableRows) {
    std::uint64_t total = 0;
    for (const std::optional<std::uint64_t>& rows : tableRows) {
        // One unknown count drops the whole sum, since a partial total would make the bar run
        // ahead.
        if (!rows) {
            return;
        }
        total += *rows;
    }
    if (view_ != nullptr && tableRows.size() == tableCount_) {
        view_->rowsExpected(total);
    }
}

void ScriptProgress::countRowsWith(std::function<std::uint64_t(std::size_t index)> tableRows) {
    tableRows_ = std::move(tableRows);
}

void ScriptProgress::processPendingMessages() {
    checkInterrupted_();
    if (tableRows_ && inTable_) {
        // The counter gives a running total, so it is assigned, not added; its index starts at 0,
        // tableNumber_ at 1.
        rows_ = tableRows_(tableNumber_ - 1);
        if (view_ != nullptr) {
            view_->rowsWritten(rows_);
        }
    }
}

void ScriptProgress::setText(const std::string&) {
    checkInterrupted_();
    endTable();
    // A text past the end of the list only closes the last table.
    if (nextLine_ >= sourceList_.size()) {
        return;
    }
    const std::string& line = sourceList_[nextLine_++];
    if (IsGroupSeparator(line)) {
        return;
    }
    ++tableNumber_;
    inTable_ = true;
    rows_ = 0;
    if (view_ != nullptr) {
        view_->tableStarted(tableNumber_, tableCount_, line);
    }
}

std::uint64_t ScriptProgress::rowsOf(std::string_view line) const {
    if (!line.starts_with("INSERT ")) {
        return 0;
    }
    // Reads nothing but a flag set at construction, which lets other threads call it during the
    // run.
    return severalRowsPerInsert_ ? RowsOfInsertLine(line) : 1;
}

void ScriptProgress::lineWritten(std::string_view line) {
    checkInterrupted_();
    if (!tableRows_ && line.starts_with("INSERT ")) {
        rows_ += rowsOf(line);
        if (view_ != nullptr) {
            view_->rowsWritten(rows_);
        }
    }
}

void ScriptProgress::linesWritten(std::uint64_t rows) {
    checkInterrupted_();
    if (!tableRows_ && rows != 0) {
        rows_ += rows;
        if (view_ != nullptr) {
            view_->rowsWritten(rows_);
        }
    }
}

void ScriptProgress::endTable() {
    if (!inTable_) {
        return;
    }
    if (tableRows_) {
        // Asked once more, because rows may have been written since the last poll.
        rows_ = tableRows_(tableNumber_ - 1);
        if (view_ != nullptr) {
            view_->rowsWritten(rows_);
        }
    }
    totalRows_ += rows_;
    if (view_ != nullptr) {
        view_->tableFinished();
    }
    // Makes a second call do nothing, so a table's rows enter the total once.
    inTable_ = false;
}

void ScriptProgress::finish(RunTotals totals) {
    endTable();
    // Zero stands for "not given".
    if (totals.tables == 0) {
        totals.tables = tableCount_;
    }
    if (view_ != nullptr) {
        view_->finished(totals);
    }
}

void ScriptProgress::abandon() {
    if (view_ != nullptr) {
        view_->abandoned();
    }
}

}  // namespace ds::cli
