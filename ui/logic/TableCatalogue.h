// What the window knows of the listed tables beyond their bare names, for the tooltips and the
// schema shown beside a name: each table's schema and the row count the catalogue keeps. The
// table list's rows are known by position (two tables of one name in two schemas are two
// rows); the other lists hold bare names, which are looked up as the server compares names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TableDetails.h"

namespace ds {

struct CatalogueTable {
    std::string name;
    std::optional<std::string> schema;  // nullopt when the catalogue did not say
    std::optional<std::uint64_t> rows;
};

class TableCatalogue {
public:
    TableCatalogue() = default;
    // The table list's names and object ids (in list order) with the details, matched by
    // object id.
    TableCatalogue(const std::vector<std::string>& names, const std::vector<std::string>& objectIds,
                   const std::vector<TableDetail>& details);

    bool empty() const { return tables_.empty(); }
    // The table at `row` of the table list, or null.
    const CatalogueTable* atRow(std::size_t row) const;
    // The listed tables that `name` names, in list order.
    std::vector<const CatalogueTable*> named(std::string_view name) const;

private:
    std::vector<CatalogueTable> tables_;
    // Positions in tables_ by the folded name without trailing blanks: the lookup is made for
    // every entry drawn.
    std::unordered_map<std::u32string, std::vector<std::size_t>> byName_;
};

// The tooltip of an entry `entry` of a list that names `tables`: each as "[schema].[name]" (the
// bare "[name]" where the schema is unknown) with its row count, and a line saying so when the
// name stands for tables of several schemas, or is not among the listed tables (only said when
// `listed` holds the current table list).
std::string EntryTooltip(std::string_view entry, const std::vector<const CatalogueTable*>& tables,
                         bool listed);

// The schema shown dimmed beside an entry: the schema when it is not dbo, the schemas joined by
// ", " when the name stands for tables of several; "" for a dbo table or an unknown one.
std::string SchemaSuffix(const std::vector<const CatalogueTable*>& tables);

// `count` with a "," between each group of three digits.
std::string GroupedDigits(std::uint64_t count);

}  // namespace ds
