#include "ScriptOptions.h"

#include "TextHelpers.h"

namespace ds {

const std::string* ScriptOptions::conditionFor(std::string_view table) const {
    for (const RowFilter& filter : rowFilters) {
        if (SameText(filter.table, table)) {
            return &filter.condition;
        }
    }
    return nullptr;
}

std::optional<std::string> ScriptOptionsProblem(const ScriptOptions& options, ScriptKind kind,
                                                const std::vector<std::string>& sourceList) {
    if (options.rowsPerInsert < 1 || options.rowsPerInsert > MaxRowsPerInsert) {
        return "rows per insert must be between 1 and " + std::to_string(MaxRowsPerInsert);
    }
    if (kind == ScriptKind::Delete) {
        if (options.rowsPerInsert != 1) {
            return std::string("rows per insert apply to the insert script only");
        }
        if (!options.rowFilters.empty()) {
            return std::string("row filters apply to the insert script only");
        }
    }
    const std::vector<std::string> tables = ScriptTables(sourceList);
    for (std::size_t i = 0; i < options.rowFilters.size(); ++i) {
        const RowFilter& filter = options.rowFilters[i];
        if (!FindText(tables, filter.table)) {
            return "table " + filter.table + " of a row filter is not in the script";
        }
        if (filter.condition.find_first_not_of(" \t\r\n") == std::string::npos) {
            return "the row filter of table " + filter.table + " has no condition";
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SameText(options.rowFilters[j].table, filter.table)) {
                return "table " + filter.table + " has more than one row filter";
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> ScriptTables(const std::vector<std::string>& sourceList) {
    std::vector<std::string> tables;
    for (const std::string& line : sourceList) {
        if (!IsGroupSeparator(line) && !FindText(tables, line)) {
            tables.push_back(line);
        }
    }
    return tables;
}

}  // namespace ds
