// Column descriptions and typed values of a result row, as a database engine delivers them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ds {

// A result column as the driver describes it.
struct SqlColumn {
    std::string name;
    int sqlType = 0;              // ODBC SQL type code (SqlTypes.h)
    std::int64_t columnSize = 0;  // precision for numbers, length for text and binary (0 = max)
    int decimalDigits = 0;        // scale for exact numbers, fraction digits for times
    bool autoIncrement = false;   // identity column
};

struct SqlDate {
    int year = 1900;
    int month = 1;
    int day = 1;
};

struct SqlTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
};

struct SqlTimestamp {
    SqlDate date;
    SqlTime time;
};

// Same layout as ODBC's SQLGUID.
struct SqlGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

// The SQL Server type that a sql_variant value holds: its base type.
enum class VariantBase : std::uint8_t {
    None,  // not a variant value, or the engine cannot tell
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
    Date,
    Time,
    DateTime,
    SmallDateTime,
    DateTime2,
    DateTimeOffset,
    Char,
    VarChar,
    NChar,
    NVarChar,
    Binary,
    VarBinary,
    UniqueIdentifier,
};

// The base type with what SQL Server keeps of it in the variant.
struct VariantType {
    VariantBase base = VariantBase::None;
    int length = 0;     // characters of char, varchar, nchar, nvarchar; bytes of binary types
    int precision = 0;  // decimal and numeric
    int scale = 0;      // decimal and numeric; fraction digits of time, datetime2, datetimeoffset

    bool known() const { return base != VariantBase::None; }
    bool operator==(const VariantType&) const = default;
};

enum class ValueType : std::uint8_t {
    Null,
    Integer,    // integer columns and bit (0 or 1): `integer`
    Decimal,    // exact numbers: `text` holds the exact decimal text, e.g. "-12.5000" or ".5"
    Double,     // `real`
    Single,     // `single`
    Text,       // `text`, UTF-8
    Bytes,      // `text`, raw bytes
    Date,       // `timestamp.date`
    Time,       // `timestamp.time`
    Timestamp,  // `timestamp`
    Guid,       // `guid`
};

// One value of a row. Text-like payloads share `text`, so that refilling a row reuses its buffers.
struct SqlValue {
    ValueType type = ValueType::Null;
    std::int64_t integer = 0;
    double real = 0;
    float single = 0;
    std::string text;
    SqlTimestamp timestamp;
    SqlGuid guid;
    // Set for a value of a sql_variant column whose base type the engine knows; the payload
    // above then has the form that a column of the base type gives.
    VariantType variant;

    bool isNull() const { return type == ValueType::Null; }

    void setNull() { type = ValueType::Null; }
    void setInteger(std::int64_t v) {
        type = ValueType::Integer;
        integer = v;
    }
    void setDouble(double v) {
        type = ValueType::Double;
        real = v;
    }
    void setSingle(float v) {
        type = ValueType::Single;
        single = v;
    }
    void setText(ValueType t, std::string_view v) {
        type = t;
        text.assign(v);
    }
};

}  // namespace ds
