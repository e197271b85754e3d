// A generated table: nine columns of the common SQL Server types, its rows made on demand from
// their index so that nothing of them is stored, whatever the row count. The benchmarks and the
// protocol test server's generated tables serve it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FixtureModel.h"
#include "SqlValue.h"

namespace ds {

// Positions of the columns, in table order.
enum GeneratedColumn : std::size_t {
    ColId,
    ColQty,
    ColPrice,
    ColRatio,
    ColName,
    ColNote,
    ColCreated,
    ColFlag,
    ColBlob,
    GeneratedColumnCount,
};

// id int identity, qty int, price decimal(18,4), ratio float, name varchar(50),
// note nvarchar(max), created datetime, flag bit, blob binary(16).
std::vector<FixtureColumn> GeneratedColumns();

// Fills `row` (sized to GeneratedColumnCount) with the values of row `index`, as the SQL Server
// driver delivers them: the same index always gives the same values. Every tenth note is NULL,
// some notes hold an apostrophe, the datetime has milliseconds on its 1/300 s ticks. Reuses the
// text buffers of `row`, so refilling a row allocates nothing.
void FillGeneratedRow(std::uint64_t index, std::vector<SqlValue>& row);

// The table `name` (schema dbo) with `rowCount` generated rows.
FixtureTable GeneratedTable(std::string name, std::uint64_t rowCount);

}  // namespace ds
