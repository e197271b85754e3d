// Column descriptions (COLMETADATA entries) and values (ROW data) as SQL Server sends them.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Bytes.h"
#include "Collation.h"
#include "SqlValue.h"
#include "WireType.h"

namespace ds::tds {

// A result column of this server.
struct ResultColumn {
    std::string name;
    WireType type;
    bool nullable = true;
    bool identity = false;
    bool computed = false;
    // The parts of the table's name (schema first, where the query named one), sent in the
    // metadata of text, ntext and image columns.
    std::vector<std::string> tableName;
    std::string databaseName;  // named in the metadata of CLR type columns
};

// A value that its column's type cannot carry (a fault of the data being served).
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes one COLMETADATA column entry: user type, flags, TYPE_INFO, table name where the type
// has one, column name.
void WriteColumnMetadata(ByteWriter& out, const ResultColumn& column, const Collation& collation);

// Writes one value of a ROW token in the column's wire form. Throws ValueError when the value
// does not fit the column (wrong kind, out of range, more fraction digits than the scale).
void WriteColumnValue(ByteWriter& out, const ResultColumn& column, const SqlValue& value,
                      const Collation& collation);

// Days from 0001-01-01 (proleptic Gregorian) to the given date.
long DaysFromYearOne(const SqlDate& date);

}  // namespace ds::tds
