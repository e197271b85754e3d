// SQL Server column types as this server describes them on the wire.
#pragma once

#include <string>

namespace ds::tds {

enum class SqlServerType {
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Bit,
    Decimal,
    Numeric,
    Money,
    SmallMoney,
    Real,
    Float,
    Char,
    VarChar,
    Text,
    NChar,
    NVarChar,
    NText,
    Binary,
    VarBinary,
    Image,
    Timestamp,  // rowversion: binary(8) on the wire
    UniqueIdentifier,
    Date,
    Time,
    DateTime,
    SmallDateTime,
    DateTime2,
    DateTimeOffset,
    Xml,
};

inline constexpr int MaxLength = -1;

struct WireType {
    SqlServerType type = SqlServerType::Int;
    int length = 0;     // characters of char/nchar types, bytes of binary types; MaxLength
    int precision = 0;  // decimal and numeric
    int scale = 0;      // decimal and numeric; fraction digits of time, datetime2, datetimeoffset

    bool isMax() const { return length == MaxLength; }
};

// The SQL Server name of a type, for messages: "nvarchar(max)", "decimal(10,2)".
std::string WireTypeName(const WireType& type);

}  // namespace ds::tds
