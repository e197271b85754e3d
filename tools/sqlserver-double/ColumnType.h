// SQL Server column types of the test double: parsed from their declared text ("nvarchar(50)",
// "decimal(18,4)"), described the way the Microsoft ODBC driver reports them, and turned into
// the typed values that the driver delivers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "SqlValue.h"

namespace ds {

// A fixture that cannot be loaded: unknown type, wrong row width, bad value, broken reference.
class FixtureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BaseType {
    Bit,
    TinyInt,
    SmallInt,
    Int,
    BigInt,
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
    Xml,
    Binary,
    VarBinary,
    Image,
    Timestamp,
    UniqueIdentifier,
    Date,
    Time,
    DateTime,
    SmallDateTime,
    DateTime2,
    DateTimeOffset,
    SqlVariant,
    HierarchyId,
    Geometry,
    Geography,
};

struct ColumnType {
    BaseType base = BaseType::Int;
    // Length for char/binary types (0 = max), precision for decimals, fraction digits for
    // time, datetime2 and datetimeoffset.
    int length = 0;
    int scale = 0;  // decimals only

    // The declared form, normalised ("nvarchar(50)", "decimal(18,0)", "varchar(max)").
    std::string declaration() const;
    // What the driver reports for a column of this type (name and autoIncrement left unset).
    SqlColumn describe() const;
    // The kind of value the driver delivers for it (never Null).
    ValueType valueType() const;
    // syscolumns.xtype.
    int xtype() const;
    bool national() const;
    // Whether an identity property is allowed on it.
    bool allowsIdentity() const;
    // The variant base type that a value of this type becomes inside a sql_variant, or nullopt
    // for the types a variant cannot hold (max types, text, ntext, image, xml, rowversion,
    // sql_variant and the CLR types).
    std::optional<VariantType> variantType() const;
    // Whether a non-null value fits a column of this type as the engine delivers it: of the
    // type's value kind, or for sql_variant of its base type's kind with that base type set.
    bool accepts(const SqlValue& value) const;
};

// The column type of a variant's base type (the inverse of ColumnType::variantType).
// Throws FixtureError for VariantBase::None.
ColumnType VariantColumnType(const VariantType& type);

// Parses a declared type; names ignore letter case and "sysname" means nvarchar(128).
// Throws FixtureError for an unknown type or a length, precision or scale out of range.
ColumnType ParseColumnType(std::string_view text);

// The typed value of `text` for a column of `type`, as SQL Server would store and the driver
// deliver it: numbers exact, char(n) padded with blanks, binary(n) padded with zero bytes,
// datetime rounded to its 1/300 s ticks, smalldatetime to the minute; for sql_variant an
// nvarchar of the text's length (VariantValue gives other base types). Throws FixtureError for a
// value that does not fit the type (too long, out of range, more fraction digits than kept).
SqlValue ParseValue(const ColumnType& type, std::string_view text);

// A sql_variant value of base type `base`, from `value`, a value of a column of that type.
// Throws FixtureError when `base` cannot be held in a variant.
SqlValue VariantValue(const ColumnType& base, SqlValue value);

// Whether values of the type may be given as numbers (integers, bit, decimals, real, float).
bool IsNumeric(const ColumnType& type);

}  // namespace ds
