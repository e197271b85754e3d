// The rows of each user table as the catalogue counts them (sys.partitions: the heap or the
// clustered index, summed over its partitions), for the progress of a long script. The counts
// come from the storage engine's metadata without reading a table, and may lag behind the
// table's rows a little.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "DataModule.h"
#include "TableNameResolver.h"

namespace ds {

// Schema, name and row count of every user table. Sent unchanged: it takes no input.
inline constexpr std::string_view TableRowCountsQuery =
    "select s.name SchemaName,t.name TableName,sum(p.rows) TableRows from sys.tables t join "
    "sys.schemas s on s.schema_id=t.schema_id join sys.partitions p on p.object_id=t.object_id "
    "and p.index_id in (0,1) group by s.name,t.name";

class TableRowCounts {
public:
    // Runs the query on a query of its own of the main connection. Throws DatabaseError.
    explicit TableRowCounts(DataModule& dm);

    // The count of `table` (a dbo table where it names no schema), or nullopt for a table the
    // catalogue does not count.
    std::optional<std::uint64_t> of(const ResolvedTable& table) const;

private:
    // Folded "schema" "\0" "name" -> rows.
    std::unordered_map<std::string, std::uint64_t> rows_;
};

}  // namespace ds
