/*
 * Describes the base type of a variant value and converts the value's text to that type. The
 * server's property numbers are checked and become a VariantType, which can then be written as a
 * declaration or mapped to a field kind. Text conversion depends on the base type alone and
 * changes the value in place, only after the text has been accepted. The same name table serves
 * writing and recognising types, so both directions agree.
 */
#include "VariantType.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "TemporalText.h"
#include "TextHelpers.h"
#include "ValueText.h"

namespace ds {

namespace {

// Also the table that VariantTypeFromProperties searches, so a changed spelling here changes which
// server names are recognised. The switch has no default, which lets compilers warn when an
// enumerator is not handled.
const char* BaseName(VariantBase base) {
    switch (base) {
        case VariantBase::None:
            return "";
        case VariantBase::Bit:
            return "bit";
        case VariantBase::TinyInt:
            return "tinyint";
        case VariantBase::SmallInt:
            return "smallint";
        case VariantBase::Int:
            return "int";
        case VariantBase::BigInt:
            return "bigint";
        case VariantBase::Decimal:
            return "decimal";
        case VariantBase::Numeric:
            return "numeric";
        case VariantBase::Money:
            return "money";
        case VariantBase::SmallMoney:
            return "smallmoney";
        case VariantBase::Real:
            return "real";
        case VariantBase::Float:
            return "float";
        case VariantBase::Date:
            return "date";
        case VariantBase::Time:
            return "time";
        case VariantBase::DateTime:
            return "datetime";
        case VariantBase::SmallDateTime:
            return "smalldatetime";
        case VariantBase::DateTime2:
            return "datetime2";
        case VariantBase::DateTimeOffset:
            return "datetimeoffset";
        case VariantBase::Char:
            return "char";
        case VariantBase::VarChar:
            return "varchar";
        case VariantBase::NChar:
            return "nchar";
        case VariantBase::NVarChar:
            return "nvarchar";
        case VariantBase::Binary:
            return "binary";
        case VariantBase::VarBinary:
            return "varbinary";
        case VariantBase::UniqueIdentifier:
            return "uniqueidentifier";
    }
    return "";
}

// Both ends are included.
bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

template <typename T>
bool ReadNumber(std::string_view text, T& number) {
    const char* const end = text.data() + text.size();
    // std::from_chars takes no leading space or plus sign and reports overflow as an error.
    // Requiring `stop` to reach the end refuses trailing characters too, so "12a" and " 12" both
    // fail.
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end && !text.empty();
}

// Only the verdict of the normaliser is wanted; the normalised text is thrown away.
bool IsDecimalText(std::string_view text) {
    std::string checked;
    return AppendNormalizedDecimal(checked, text);
}

// The "0x" prefix is optional. Empty text, or the prefix alone, succeeds with no bytes. After a
// failure `bytes` may hold the pairs read before the bad one, so callers use it only on success.
bool ReadHexBytes(std::string_view text, std::string& bytes) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // Two digits make a byte, so an odd count cannot be split into whole bytes. This also keeps
    // text[i + 1] in range in the loop.
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "4F" gives 4 * 16 + 15 = 79.
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

}  // namespace

std::string VariantTypeName(const VariantType& type) {
    std::string name = BaseName(type.base);
    switch (type.base) {
        case VariantBase::Decimal:
        case VariantBase::Numeric:
            name += "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
            break;
        // For these types the scale is the number of fractional second digits, and it is the only
        // argument in the declaration.
        case VariantBase::Time:
        case VariantBase::DateTime2:
        case VariantBase::DateTimeOffset:
            name += "(" + std::to_string(type.scale) + ")";
            break;
        case VariantBase::Char:
        case VariantBase::VarChar:
        case VariantBase::NChar:
        case VariantBase::NVarChar:
        case VariantBase::Binary:
        case VariantBase::VarBinary:
            // `length` counts characters for nchar and nvarchar and bytes for the others, matching
            // what VariantTypeFromProperties stores.
            name += "(" + std::to_string(type.length < 1 ? 1 : type.length) + ")";
            break;
        // The remaining types are declared by name alone, so their precision, scale and length are
        // ignored.
        default:
            break;
    }
    return name;
}

FieldKind VariantFieldKind(VariantBase base) {
    switch (base) {
        case VariantBase::None:
            return FieldKind::ftUnknown;
        case VariantBase::Bit:
            return FieldKind::ftBoolean;
        // SQL Server's tinyint is unsigned, 0 to 255, hence an unsigned kind rather than the
        // signed one that smallint gets.
        case VariantBase::TinyInt:
            return FieldKind::ftWord;
        case VariantBase::SmallInt:
            return FieldKind::ftSmallint;
        case VariantBase::Int:
            return FieldKind::ftInteger;
        case VariantBase::BigInt:
            return FieldKind::ftLargeint;
        case VariantBase::Decimal:
        case VariantBase::Numeric:
        case VariantBase::Money:
        case VariantBase::SmallMoney:
            return FieldKind::ftBCD;
        case VariantBase::Real:
        case VariantBase::Float:
            return FieldKind::ftFloat;
        case VariantBase::Date:
            return FieldKind::ftDate;
        case VariantBase::Time:
            return FieldKind::ftTime;
        case VariantBase::DateTime:
        case VariantBase::SmallDateTime:
        case VariantBase::DateTime2:
            return FieldKind::ftDateTime;
        // Grouped with the wide strings because ReadVariantText leaves a datetimeoffset value as
        // text.
        case VariantBase::DateTimeOffset:
        case VariantBase::NChar:
        case VariantBase::NVarChar:
            return FieldKind::ftWideString;
        case VariantBase::Char:
            return FieldKind::ftFixedChar;
        case VariantBase::VarChar:
            return FieldKind::ftString;
        case VariantBase::Binary:
            return FieldKind::ftBytes;
        case VariantBase::VarBinary:
            return FieldKind::ftVarBytes;
        case VariantBase::UniqueIdentifier:
            return FieldKind::ftGuid;
    }
    return FieldKind::ftUnknown;
}

}  // namespace ds

namespace ds {

std::optional<VariantType> VariantTypeFromProperties(std::string_view baseType, int precision,
                                                     int scale, int maxLength) {
    // The base has to start as None: a name that matches nothing in the loop keeps it and ends in
    // nullopt.
    VariantType type;
    // Walks the enumerators by number, which relies on their being consecutive with Bit first and
    // UniqueIdentifier last. A new base type has to be placed between those two to be found.
    for (int b = static_cast<int>(VariantBase::Bit);
         b <= static_cast<int>(VariantBase::UniqueIdentifier); ++b) {
        const auto base = static_cast<VariantBase>(b);
        if (baseType.size() == std::string_view(BaseName(base)).size() &&
            SameText(baseType, BaseName(base))) {
            type.base = base;
        }
    }
    switch (type.base) {
        case VariantBase::None:
            return std::nullopt;
        case VariantBase::Decimal:
        case VariantBase::Numeric:
            // The scale is bounded by the precision already checked: (18, 4) passes, (5, 6) does
            // not.
            if (!InRange(precision, 1, 38) || !InRange(scale, 0, precision)) {
                return std::nullopt;
            }
            type.precision = precision;
            type.scale = scale;
            break;
        case VariantBase::Time:
        case VariantBase::DateTime2:
        case VariantBase::DateTimeOffset:
            // Up to seven fractional digits, steps of 100 nanoseconds. Precision is not looked at
            // for these types.
            if (!InRange(scale, 0, 7)) {
                return std::nullopt;
            }
            type.scale = scale;
            break;
        case VariantBase::Char:
        case VariantBase::VarChar:
        case VariantBase::Binary:
        case VariantBase::VarBinary:
            // The limit of 8000 bytes also excludes the -1 with which SQL Server marks a max type.
            if (!InRange(maxLength, 1, 8000)) {
                return std::nullopt;
            }
            type.length = maxLength;
            break;
        case VariantBase::NChar:
        case VariantBase::NVarChar:
            // The length arrives in bytes and each UTF-16 unit takes two, so an odd number cannot
            // be right. 6 bytes become nvarchar(3), and 8000 become the longest, 4000.
            if (!InRange(maxLength, 2, 8000) || maxLength % 2 != 0) {
                return std::nullopt;
            }
            type.length = maxLength / 2;
            break;
        // The other types take no arguments, so whatever numbers came with the name are ignored.
        default:
            break;
    }
    return type;
}

// Each case checks the whole text before it touches `value`, so after false the value is still the
// text that came in and can be quoted in a message.
bool ReadVariantText(VariantBase base, SqlValue& value) {
    if (value.type != ValueType::Text) {
        return true;
    }
    // A view into the value's own text, so it must not be used once a setter has changed that
    // text.
    const std::string_view text = value.text;
    switch (base) {
        case VariantBase::None:
            return false;
        case VariantBase::Bit:
            if (text == "1" || SameText(text, "true")) {
                value.setInteger(1);
            } else if (text == "0" || SameText(text, "false")) {
                value.setInteger(0);
            } else {
                return false;
            }
            return true;
        case VariantBase::TinyInt:
        case VariantBase::SmallInt:
        case VariantBase::Int:
        case VariantBase::BigInt: {
            // All four integer types are read as 64-bit numbers; text beyond that range fails.
            std::int64_t number = 0;
            if (!ReadNumber(text, number)) {
                return false;
            }
            value.setInteger(number);
            return true;
        }
        case VariantBase::Decimal:
        case VariantBase::Numeric:
        case VariantBase::Money:
        case VariantBase::SmallMoney:
            if (!IsDecimalText(text)) {
                return false;
            }
            // Only the type tag changes. The digits stay as the driver wrote them, with no
            // rounding and no normalising.
            value.type = ValueType::Decimal;
            return true;
        case VariantBase::Real: {
            // Read directly as float, so the text is rounded once; going through double could
            // round twice. std::from_chars accepts "inf" and "nan", which the isfinite test
            // refuses.
            float number = 0;
            if (!ReadNumber(text, number) || !std::isfinite(number)) {
                return false;
            }
            value.setSingle(number);
            return true;
        }
        case VariantBase::Float: {
            double number = 0;
            if (!ReadNumber(text, number) || !std::isfinite(number)) {
                return false;
            }
            value.setDouble(number);
            return true;
        }
        case VariantBase::Date: {
            SqlDate date;
            if (!ParseDateText(text, date)) {
                return false;
            }
            value.type = ValueType::Date;
            // Dates and times share the timestamp field. The half that the type lacks is reset to
            // its default rather than left from an earlier value.
            value.timestamp = SqlTimestamp{date, SqlTime{}};
            return true;
        }
        case VariantBase::Time: {
            SqlTime time;
            if (!ParseTimeText(text, time)) {
                return false;
            }
            value.type = ValueType::Time;
            value.timestamp = SqlTimestamp{SqlDate{}, time};
            return true;
        }
        case VariantBase::DateTime:
        case VariantBase::SmallDateTime:
        case VariantBase::DateTime2: {
            SqlTimestamp timestamp;
            if (!ParseTimestampText(text, timestamp)) {
                return false;
            }
            value.type = ValueType::Timestamp;
            value.timestamp = timestamp;
            return true;
        }
        case VariantBase::DateTimeOffset: {
            // Parsed only as a check. The result is dropped and the value stays text, with its
            // offset as written.
            SqlTimestampOffset checked;
            return ParseTimestampOffsetText(text, checked);
        }
        case VariantBase::Char:
        case VariantBase::VarChar:
        case VariantBase::NChar:
        case VariantBase::NVarChar:
            // Character data needs no conversion, and any text is accepted, empty text included.
            return true;
        case VariantBase::Binary:
        case VariantBase::VarBinary: {
            // Decoded into a separate string because `text` still views the value's own storage,
            // which setText replaces.
            std::string bytes;
            if (!ReadHexBytes(text, bytes)) {
                return false;
            }
            value.setText(ValueType::Bytes, bytes);
            return true;
        }
        case VariantBase::UniqueIdentifier: {
            const std::optional<SqlGuid> guid = ParseGuid(text);
            if (!guid) {
                return false;
            }
            value.type = ValueType::Guid;
            value.guid = *guid;
            return true;
        }
    }
    // Every case above returns, so only a number outside the enumerators gets here.
    return false;
}

}  // namespace ds
