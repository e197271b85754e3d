/*
 * Loads every row count into a map once, at construction; later lookups build the same key and
 * need no query.
 */
#include "TableRowCounts.h"

#include <memory>

#include "CaseFolding.h"

namespace ds {

namespace {

// The NUL keeps "ab" + "c" apart from "a" + "bc". Folding and trimming let a name match whatever
// its case or trailing blanks.
std::string Key(std::string_view schema, std::string_view name) {
    return CaseFolded(WithoutTrailingBlanks(schema)) + '\0' +
           CaseFolded(WithoutTrailingBlanks(name));
}

}  // namespace

TableRowCounts::TableRowCounts(DataModule& dm) {
    const std::unique_ptr<DbQuery> query = dm.createQuery();
    query->setSql({TableRowCountsQuery});
    query->open();
    for (; !query->eof(); query->next()) {
        const std::string rows = query->field(2).asString();
        rows_[Key(query->field(0).asString(), query->field(1).asString())] =
            rows.empty() ? 0 : std::stoull(rows);
    }
    query->close();
}

std::optional<std::uint64_t> TableRowCounts::of(const ResolvedTable& table) const {
    const auto found = rows_.find(Key(table.schema.empty() ? "dbo" : table.schema, table.name));
    if (found == rows_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace ds
