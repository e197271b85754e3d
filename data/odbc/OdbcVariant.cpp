#include "OdbcVariant.h"

#include <algorithm>

#include "OdbcApi.h"

#include "SqlTypes.h"
#include "TextHelpers.h"

namespace ds {

namespace {

constexpr int ServerTypeSmallDateTime = 0x3A;
constexpr int ServerTypeDateTime = 0x3D;
constexpr int LongestVariantBytes = 8000;

OdbcVariantRead Read(VariantBase base, OdbcReadKind kind) {
    OdbcVariantRead read{VariantType{}, kind};
    read.type.base = base;
    return read;
}

// Character and binary types: the SQL type tells fixed from variable length.
std::optional<OdbcVariantRead> LengthType(const OdbcVariantFacts& facts, VariantBase fixed,
                                          VariantBase variable, int fixedSqlType,
                                          OdbcReadKind kind) {
    OdbcVariantRead read = Read(facts.sqlType == fixedSqlType ? fixed : variable, kind);
    if (facts.length && *facts.length > 0 && *facts.length <= LongestVariantBytes) {
        const bool national =
            read.type.base == VariantBase::NChar || read.type.base == VariantBase::NVarChar;
        read.type.length = static_cast<int>(national ? *facts.length / 2 : *facts.length);
    }
    return read;
}

int FractionDigits(const OdbcVariantFacts& facts) {
    return facts.scale && *facts.scale >= 0 && *facts.scale <= 7 ? *facts.scale : 7;
}

// The fraction digits that a time needs (at most 7, SQL Server's finest).
int FractionDigitsOf(std::uint32_t nanoseconds) {
    if (nanoseconds == 0) {
        return 0;
    }
    int digits = 9;
    while (nanoseconds % 10 == 0) {
        nanoseconds /= 10;
        --digits;
    }
    return std::min(digits, 7);
}

// The fraction digits of "YYYY-MM-DD hh:mm:ss[.fffffff] +hh:mm" as text.
int FractionDigitsOf(const std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    int digits = 0;
    for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++digits;
    }
    return std::min(digits, 7);
}

}  // namespace

std::optional<OdbcVariantRead> VariantReadOf(const OdbcVariantFacts& facts) {
    using K = OdbcReadKind;
    switch (facts.cType) {
        case SQL_C_BIT:
            return Read(VariantBase::Bit, K::Bit);
        case SQL_C_UTINYINT:
        case SQL_C_STINYINT:
        case SQL_C_TINYINT:
            return Read(VariantBase::TinyInt, K::Integer);
        case SQL_C_SSHORT:
        case SQL_C_SHORT:
            return Read(VariantBase::SmallInt, K::Integer);
        case SQL_C_SLONG:
        case SQL_C_LONG:
            return Read(VariantBase::Int, K::Integer);
        case SQL_C_SBIGINT:
            return Read(VariantBase::BigInt, K::Integer);
        case SQL_C_FLOAT:
            return Read(VariantBase::Real, K::Single);
        case SQL_C_DOUBLE:
            return Read(VariantBase::Float, K::Double);
        case SQL_C_NUMERIC: {
            OdbcVariantRead read = Read(
                facts.sqlType == sqltype::Numeric ? VariantBase::Numeric : VariantBase::Decimal,
                K::Decimal);
            read.type.precision = facts.precision.value_or(0);
            read.type.scale = facts.scale.value_or(0);
            return read;
        }
        case SQL_C_TYPE_DATE:
            return Read(VariantBase::Date, K::Date);
        case SQL_C_TYPE_TIMESTAMP: {
            if (facts.serverType == ServerTypeDateTime) {
                return Read(VariantBase::DateTime, K::Timestamp);
            }
            if (facts.serverType == ServerTypeSmallDateTime) {
                return Read(VariantBase::SmallDateTime, K::Timestamp);
            }
            OdbcVariantRead read = Read(VariantBase::DateTime2, K::Timestamp);
            read.type.scale = FractionDigits(facts);
            return read;
        }
        case SQL_C_GUID:
            return Read(VariantBase::UniqueIdentifier, K::Guid);
        case SQL_C_CHAR:
            return LengthType(facts, VariantBase::Char, VariantBase::VarChar, sqltype::Char,
                              K::Text);
        case SQL_C_WCHAR:
            return LengthType(facts, VariantBase::NChar, VariantBase::NVarChar, sqltype::WChar,
                              K::Text);
        case SQL_C_BINARY:
            // time and datetimeoffset come as binary C types with their own SQL types.
            if (facts.sqlType == sqltype::SsTime2) {
                OdbcVariantRead read = Read(VariantBase::Time, K::Time);
                read.type.scale = FractionDigits(facts);
                return read;
            }
            if (facts.sqlType == sqltype::SsTimestampOffset) {
                OdbcVariantRead read = Read(VariantBase::DateTimeOffset, K::Text);
                read.type.scale = FractionDigits(facts);
                return read;
            }
            return LengthType(facts, VariantBase::Binary, VariantBase::VarBinary, sqltype::Binary,
                              K::Bytes);
        default:
            return std::nullopt;
    }
}

void FitVariantType(VariantType& type, const SqlValue& value) {
    switch (type.base) {
        case VariantBase::Char:
        case VariantBase::VarChar:
        case VariantBase::Binary:
        case VariantBase::VarBinary:
            type.length = std::min(std::max<int>(type.length, static_cast<int>(value.text.size())),
                                   LongestVariantBytes);
            break;
        case VariantBase::NChar:
        case VariantBase::NVarChar:
            type.length =
                std::min(std::max<int>(type.length, static_cast<int>(Utf16Length(value.text))),
                         LongestVariantBytes / 2);
            break;
        case VariantBase::Decimal:
        case VariantBase::Numeric: {
            int whole = 0;
            int fraction = 0;
            bool afterPoint = false;
            for (char c : value.text) {
                if (c == '.') {
                    afterPoint = true;
                } else if (c >= '0' && c <= '9') {
                    ++(afterPoint ? fraction : whole);
                }
            }
            // Told precision and scale count where they hold the value; the scale never leaves
            // fewer whole digits than the value has.
            const int toldScale = type.scale >= 0 && type.scale <= 38 ? type.scale : 0;
            const int toldPrecision =
                type.precision >= 1 && type.precision <= 38 ? type.precision : 0;
            type.scale = std::max(fraction, std::min(toldScale, 38 - whole));
            type.precision = std::clamp(std::max(toldPrecision, whole + type.scale), 1, 38);
            break;
        }
        case VariantBase::Time:
        case VariantBase::DateTime2:
            type.scale = std::max(type.scale, FractionDigitsOf(value.timestamp.time.nanosecond));
            break;
        case VariantBase::DateTimeOffset:
            type.scale = std::max(type.scale, FractionDigitsOf(value.text));
            break;
        default:
            break;
    }
}

}  // namespace ds
