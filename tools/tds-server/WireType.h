// SQL Server column types as this server describes them on the wire.
#pragma once

#include <string>

#include "SqlValue.h"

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
    SqlVariant,  // each value carries its base type (VariantType)
    // CLR user-defined types of the system: bytes on the wire, with the type's names.
    HierarchyId,
    Geometry,
    Geography,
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

// The wire type of a variant's base type. Throws std::invalid_argument for VariantBase::None.
WireType VariantWireType(const VariantType& type);

// Whether the type is a CLR user-defined type.
bool IsClrType(SqlServerType type);

}  // namespace ds::tds
