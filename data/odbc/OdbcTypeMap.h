// How the ODBC engine reads a result column of each SQL type, losslessly.
#pragma once

#include <cstdint>
#include <string_view>

#include "SqlValue.h"
#include "TemporalText.h"

namespace ds {

enum class OdbcReadKind : std::uint8_t {
    Integer,    // SQL_C_SBIGINT -> ValueType::Integer
    Bit,        // SQL_C_BIT -> ValueType::Integer 0 or 1
    Decimal,    // SQL_C_CHAR, the driver's exact text -> ValueType::Decimal
    Double,     // SQL_C_DOUBLE -> ValueType::Double
    Single,     // SQL_C_FLOAT -> ValueType::Single
    Text,       // SQL_C_WCHAR, UTF-16 converted to UTF-8 -> ValueType::Text
    Bytes,      // SQL_C_BINARY -> ValueType::Bytes
    Date,       // SQL_C_TYPE_DATE -> ValueType::Date
    Time,       // SQL_C_CHAR "HH:MM:SS[.fraction]" parsed -> ValueType::Time with nanoseconds
    Timestamp,  // SQL_C_TYPE_TIMESTAMP -> ValueType::Timestamp with nanoseconds
    Guid,       // SQL_C_GUID -> ValueType::Guid
    Variant,    // sql_variant: its base type's read where the driver tells it, else Text
};

// The read for a column of ODBC SQL type `sqlType` (SqlTypes.h). Types without a better form
// (the driver's own types among them) are read as text.
OdbcReadKind ReadKindOf(int sqlType);

}  // namespace ds
