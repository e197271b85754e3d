// The driver's floor: a bare ODBC read of a whole table, every value fetched and thrown away, so
// that the export through the same driver can be set beside what the driver alone costs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ds::bench {

// Connects with `odbcConnectionString` and reads "select * from [table]" to its end with
// SQLFetch and one SQLGetData per column (long values in 64 KB parts), each column in its
// natural C type: integers as SQL_C_SBIGINT, floating numbers as SQL_C_DOUBLE, dates and times
// as their structures, decimals as SQL_C_CHAR, text as SQL_C_WCHAR, binary as SQL_C_BINARY.
// Returns the number of rows. Throws OdbcError.
std::uint64_t ReadWithGetData(const std::string& odbcConnectionString, const std::string& table);

// The same read of each of `tables` in turn, over one connection: what one select per table
// costs through the driver. Returns the number of rows of all of them.
std::uint64_t ReadTablesWithGetData(const std::string& odbcConnectionString,
                                    const std::vector<std::string>& tables);

// The same read with the columns bound and fetched in arrays of `arrayRows` rows
// (SQL_ATTR_ROW_ARRAY_SIZE), each value in a buffer of its column's width (text 8 KB); the
// driver's cheapest way to hand over rows of short values.
std::uint64_t ReadWithBoundArrays(const std::string& odbcConnectionString, const std::string& table,
                                  std::size_t arrayRows);

}  // namespace ds::bench
