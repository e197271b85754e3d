// ODBC SQL type codes, as a driver reports them for result columns. The values are those of
// <sql.h>, <sqlext.h> and Microsoft's <msodbcsql.h>; they are repeated here so that code which
// only maps types needs no driver-manager header.
#pragma once

namespace ds::sqltype {

inline constexpr int Char = 1;
inline constexpr int Numeric = 2;
inline constexpr int Decimal = 3;
inline constexpr int Integer = 4;
inline constexpr int SmallInt = 5;
inline constexpr int Float = 6;
inline constexpr int Real = 7;
inline constexpr int Double = 8;
inline constexpr int VarChar = 12;
inline constexpr int TypeDate = 91;
inline constexpr int TypeTime = 92;
inline constexpr int TypeTimestamp = 93;
inline constexpr int LongVarChar = -1;
inline constexpr int Binary = -2;
inline constexpr int VarBinary = -3;
inline constexpr int LongVarBinary = -4;
inline constexpr int BigInt = -5;
inline constexpr int TinyInt = -6;
inline constexpr int Bit = -7;
inline constexpr int WChar = -8;
inline constexpr int WVarChar = -9;
inline constexpr int WLongVarChar = -10;
inline constexpr int Guid = -11;
inline constexpr int SsVariant = -150;
inline constexpr int SsUdt = -151;
inline constexpr int SsXml = -152;
inline constexpr int SsTable = -153;
inline constexpr int SsTime2 = -154;
inline constexpr int SsTimestampOffset = -155;

}  // namespace ds::sqltype
