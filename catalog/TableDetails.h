// What the window shows of each user table beyond its bare name: its schema and the number of
// rows that the catalogue keeps for it (sys.partitions, which SQL Server documents as
// approximate), keyed by object id, which the table list's own rows carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataModule.h"

namespace ds {

// Every user table's object id, schema name and catalogue row count (heap or clustered index,
// all partitions). Sent unchanged: it takes no input.
inline constexpr std::string_view TableDetailsQuery =
    "select o.object_id ObjectId,s.name SchemaName,sum(p.rows) TableRows from sys.objects o "
    "join sys.schemas s on s.schema_id=o.schema_id join sys.partitions p on "
    "p.object_id=o.object_id and p.index_id<2 where o.type=N'U' group by o.object_id,s.name";

struct TableDetail {
    std::string objectId;  // as the table list's object_id column reads as text
    std::string schema;
    std::optional<std::uint64_t> rows;  // nullopt when the catalogue gives none
};

// Runs TableDetailsQuery on a query of its own on the main connection and reads it whole.
// Throws DatabaseError.
std::vector<TableDetail> ReadTableDetails(DataModule& dm);

}  // namespace ds
