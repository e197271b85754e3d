// The options that shape a script for big loads beyond the window's form: several rows per
// INSERT, GO batches, triggers and constraints switched off around the load, row filters, and
// one transaction for the whole load.
// The defaults give exactly the window's scripts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// SQL Server's limit for the rows of one VALUES list.
inline constexpr std::size_t MaxRowsPerInsert = 1000;
// The largest batch size: more statements than any script has between two GO lines.
inline constexpr std::size_t MaxBatchSize = 999'999'999;

// Only the rows of `table` for which `condition`, the user's own SQL, holds.
struct RowFilter {
    std::string table;
    std::string condition;
};

enum class ScriptKind { Insert, Delete };

struct ScriptOptions {
    // Rows carried by one INSERT statement, 1 to MaxRowsPerInsert.
    std::size_t rowsPerInsert = 1;
    // A GO line after this many statements and after each table's block; 0 writes no GO.
    std::size_t batchSize = 0;
    // DISABLE TRIGGER ALL before each table's statements and ENABLE TRIGGER ALL after them.
    bool disableTriggers = false;
    // NOCHECK CONSTRAINT ALL for every table before the first block, WITH CHECK CHECK
    // CONSTRAINT ALL for each after the last.
    bool noCheck = false;
    // At most one per table (insert script only).
    std::vector<RowFilter> rowFilters;
    // The whole script in one transaction under SET XACT_ABORT ON: a failure anywhere rolls
    // everything back, and with batches every batch after a failed one changes nothing.
    bool transaction = false;

    // The condition for `table` (letter case ignored), or null.
    const std::string* conditionFor(std::string_view table) const;
};

// Why `options` cannot shape a script of `kind` from `sourceList` (rows per insert out of
// range, a filter on a table that is not in the list or named twice, an empty condition,
// options the delete script has no use for), or nullopt when they can.
std::optional<std::string> ScriptOptionsProblem(const ScriptOptions& options, ScriptKind kind,
                                                const std::vector<std::string>& sourceList);

// The table names of `sourceList` in list order, separator lines skipped, each once (letter
// case ignored): the tables whose constraints the script switches off and on.
std::vector<std::string> ScriptTables(const std::vector<std::string>& sourceList);

}  // namespace ds
