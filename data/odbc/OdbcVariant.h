// The base type of a sql_variant value from what the driver tells about it. Microsoft's drivers
// tell it per value: after SQLGetData has read the value's header, the column attribute
// SQL_CA_SS_VARIANT_TYPE gives the value's C type and SQL_CA_SS_VARIANT_SQL_TYPE its SQL type.
// FreeTDS refuses those attributes; its variant values are then read as text.
#pragma once

#include <cstdint>
#include <optional>

#include "OdbcTypeMap.h"
#include "SqlValue.h"

namespace ds {

// SQLColAttribute fields of Microsoft's drivers (msodbcsql.h).
inline constexpr int AttributeVariantCType = 1215;       // SQL_CA_SS_VARIANT_TYPE
inline constexpr int AttributeVariantSqlType = 1216;     // SQL_CA_SS_VARIANT_SQL_TYPE
inline constexpr int AttributeVariantServerType = 1217;  // SQL_CA_SS_VARIANT_SERVER_TYPE

// What the driver reported for one value; the optional ones where it answered.
struct OdbcVariantFacts {
    int cType = 0;                       // SQL_C_... code
    std::optional<int> sqlType;          // SQL type code (SqlTypes.h)
    std::optional<int> serverType;       // 0x3A smalldatetime, 0x3D datetime, else 0
    std::optional<std::int64_t> length;  // SQL_DESC_OCTET_LENGTH
    std::optional<int> precision;        // SQL_DESC_PRECISION
    std::optional<int> scale;            // SQL_DESC_SCALE
};

struct OdbcVariantRead {
    VariantType type;  // lengths, precision and scale as the driver gave them, if at all
    OdbcReadKind kind;
};

// How to read the value and which base type it has, or nullopt for a C type without one (the
// value is then read as text, its base type unknown).
std::optional<OdbcVariantRead> VariantReadOf(const OdbcVariantFacts& facts);

// Raises the length, precision and scale of `type` to what `value` (read as the base type)
// needs, so that the cast back to the type can never cut or round the value: text and binary
// lengths count the value (national text in UTF-16 units, other text in UTF-8 bytes, never fewer
// than its code-page bytes), at most 8000 bytes; decimals take the digits of their text, times
// the fraction digits of their value. What the driver told stands where it holds the value.
void FitVariantType(VariantType& type, const SqlValue& value);

}  // namespace ds
