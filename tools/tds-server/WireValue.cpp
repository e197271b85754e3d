#include "WireValue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "DateTimeText.h"
#include "Utf16.h"
#include "ValueText.h"

namespace ds::tds {

namespace {

namespace type {
constexpr std::uint8_t Image = 0x22;
constexpr std::uint8_t Text = 0x23;
constexpr std::uint8_t Guid = 0x24;
constexpr std::uint8_t IntN = 0x26;
constexpr std::uint8_t DateN = 0x28;
constexpr std::uint8_t TimeN = 0x29;
constexpr std::uint8_t DateTime2N = 0x2A;
constexpr std::uint8_t DateTimeOffsetN = 0x2B;
constexpr std::uint8_t NText = 0x63;
constexpr std::uint8_t BitN = 0x68;
constexpr std::uint8_t DecimalN = 0x6A;
constexpr std::uint8_t NumericN = 0x6C;
constexpr std::uint8_t FltN = 0x6D;
constexpr std::uint8_t MoneyN = 0x6E;
constexpr std::uint8_t DateTimeN = 0x6F;
constexpr std::uint8_t BigVarBinary = 0xA5;
constexpr std::uint8_t BigVarChar = 0xA7;
constexpr std::uint8_t BigBinary = 0xAD;
constexpr std::uint8_t BigChar = 0xAF;
constexpr std::uint8_t NVarChar = 0xE7;
constexpr std::uint8_t NChar = 0xEF;
constexpr std::uint8_t Xml = 0xF1;
constexpr std::uint8_t Udt = 0xF0;
constexpr std::uint8_t Variant = 0x62;
// Fixed-length types, which name the base type of sql_variant values.
constexpr std::uint8_t Int1 = 0x30;
constexpr std::uint8_t Bit = 0x32;
constexpr std::uint8_t Int2 = 0x34;
constexpr std::uint8_t Int4 = 0x38;
constexpr std::uint8_t DateTim4 = 0x3A;
constexpr std::uint8_t Flt4 = 0x3B;
constexpr std::uint8_t Money = 0x3C;
constexpr std::uint8_t DateTime = 0x3D;
constexpr std::uint8_t Flt8 = 0x3E;
constexpr std::uint8_t Money4 = 0x7A;
constexpr std::uint8_t Int8 = 0x7F;
}  // namespace type

// The longest sql_variant value: 8000 bytes of data, its base type and up to 7 property bytes.
constexpr std::uint32_t VariantMaxLength = 8009;
// hierarchyid values have at most 892 bytes; the spatial types are unlimited (0xFFFF).
constexpr std::uint16_t HierarchyIdMaxBytes = 892;
constexpr std::uint16_t UnlimitedUdtBytes = 0xFFFF;

constexpr std::uint16_t FlagNullable = 0x0001;
constexpr std::uint16_t FlagUpdatableUnknown = 0x0008;
constexpr std::uint16_t FlagIdentity = 0x0010;
constexpr std::uint16_t FlagComputed = 0x0020;
constexpr std::uint32_t UserTypeTimestamp = 80;

constexpr std::uint64_t PlpNull = 0xFFFFFFFFFFFFFFFFull;
constexpr std::size_t PlpChunk = 8000;
constexpr std::uint16_t CharNull = 0xFFFF;

[[noreturn]] void Fail(const ResultColumn& column, const std::string& why) {
    throw ValueError("column '" + column.name + "' (" + WireTypeName(column.type) + "): " + why);
}

std::string_view KindName(ValueType t) {
    switch (t) {
        case ValueType::Null:
            return "null";
        case ValueType::Integer:
            return "integer";
        case ValueType::Decimal:
            return "decimal";
        case ValueType::Double:
            return "double";
        case ValueType::Single:
            return "single";
        case ValueType::Text:
            return "text";
        case ValueType::Bytes:
            return "bytes";
        case ValueType::Date:
            return "date";
        case ValueType::Time:
            return "time";
        case ValueType::Timestamp:
            return "timestamp";
        case ValueType::Guid:
            return "guid";
    }
    return "?";
}

[[noreturn]] void WrongKind(const ResultColumn& column, const SqlValue& value) {
    Fail(column, "cannot carry a " + std::string(KindName(value.type)) + " value");
}

bool IsMaxType(const WireType& t) {
    return t.isMax() || t.type == SqlServerType::Xml;
}

int DecimalBytes(int precision) {
    if (precision <= 9) {
        return 5;
    }
    if (precision <= 19) {
        return 9;
    }
    if (precision <= 28) {
        return 13;
    }
    return 17;
}

int TimeBytes(int scale) {
    if (scale <= 2) {
        return 3;
    }
    if (scale <= 4) {
        return 4;
    }
    return 5;
}

void WriteTableName(ByteWriter& out, const ResultColumn& column) {
    out.u8(static_cast<std::uint8_t>(column.tableName.size()));
    for (const std::string& part : column.tableName) {
        out.usVarchar(part);
    }
}

// Exact decimal text with `scale` fraction digits: sign and the digits of the scaled integer.
struct ScaledNumber {
    bool negative = false;
    std::string digits;  // no leading zeros; "" is zero
};

std::optional<ScaledNumber> ScaleDecimal(std::string_view text, int scale) {
    ScaledNumber n;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        n.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    for (char c : whole) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    for (char c : fraction) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::string digits(whole);
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (static_cast<int>(i) < scale) {
            digits.push_back(fraction[i]);
        } else if (fraction[i] != '0') {
            return std::nullopt;  // more fraction digits than the scale holds
        }
    }
    for (int i = static_cast<int>(fraction.size()); i < scale; ++i) {
        digits.push_back('0');
    }
    std::size_t first = digits.find_first_not_of('0');
    n.digits = first == std::string::npos ? std::string() : digits.substr(first);
    if (n.digits.empty()) {
        n.negative = false;
    }
    return n;
}

std::string NumberText(const ResultColumn& column, const SqlValue& value) {
    switch (value.type) {
        case ValueType::Integer:
            return std::to_string(value.integer);
        case ValueType::Decimal:
        case ValueType::Text:
            return value.text;
        default:
            WrongKind(column, value);
    }
}

// Little-endian magnitude of a decimal digit string in `size` bytes; nullopt when it overflows.
std::optional<std::string> MagnitudeBytes(const std::string& digits, std::size_t size) {
    std::string bytes(size, '\0');
    for (char d : digits) {
        unsigned carry = static_cast<unsigned>(d - '0');
        for (std::size_t i = 0; i < size; ++i) {
            unsigned v = static_cast<unsigned char>(bytes[i]) * 10u + carry;
            bytes[i] = static_cast<char>(v & 0xFF);
            carry = v >> 8;
        }
        if (carry != 0) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::int64_t ScaledInteger(const ResultColumn& column, const SqlValue& value, int scale,
                           std::int64_t min, std::int64_t max) {
    std::string text = NumberText(column, value);
    auto scaled = ScaleDecimal(text, scale);
    if (!scaled) {
        Fail(column, "'" + text + "' is not a number of scale " + std::to_string(scale));
    }
    std::int64_t v = 0;
    std::string signedDigits = (scaled->negative ? "-" : "") +
                               (scaled->digits.empty() ? std::string("0") : scaled->digits);
    auto [end, ec] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), v);
    if (ec != std::errc() || end != signedDigits.data() + signedDigits.size() || v < min ||
        v > max) {
        Fail(column, "'" + text + "' is out of range");
    }
    return v;
}

std::string TextOf(const ResultColumn& column, const SqlValue& value) {
    switch (value.type) {
        case ValueType::Text:
        case ValueType::Bytes:
        case ValueType::Decimal:
            return value.text;
        case ValueType::Integer:
            return std::to_string(value.integer);
        default:
            WrongKind(column, value);
    }
}

void WritePlp(ByteWriter& out, std::string_view data) {
    out.u64(data.size());
    for (std::size_t pos = 0; pos < data.size(); pos += PlpChunk) {
        std::string_view chunk = data.substr(pos, PlpChunk);
        out.u32(static_cast<std::uint32_t>(chunk.size()));
        out.bytes(chunk);
    }
    out.u32(0);
}

void WriteTextPointerValue(ByteWriter& out, std::string_view data) {
    out.u8(16);
    out.bytes(
        std::string_view("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 16));
    out.bytes(std::string_view("\0\0\0\0\0\0\0\0", 8));
    out.u32(static_cast<std::uint32_t>(data.size()));
    out.bytes(data);
}

// Character or binary data in the column's form: fixed, variable with a two-byte length, PLP,
// or text pointer.
void WriteVariable(ByteWriter& out, const ResultColumn& column, std::string data, std::size_t limit,
                   char pad, std::size_t padUnit) {
    const WireType& t = column.type;
    bool fixed = t.type == SqlServerType::Char || t.type == SqlServerType::NChar ||
                 t.type == SqlServerType::Binary;
    if (!IsMaxType(t) && t.type != SqlServerType::Text && t.type != SqlServerType::NText &&
        t.type != SqlServerType::Image) {
        if (data.size() > limit) {
            Fail(column, "value of " + std::to_string(data.size() / padUnit) +
                             " units is longer than the column");
        }
        if (fixed) {
            while (data.size() < limit) {
                data.push_back(pad);
                if (padUnit == 2) {
                    data.push_back('\0');
                }
            }
        }
        out.u16(static_cast<std::uint16_t>(data.size()));
        out.bytes(data);
    } else if (IsMaxType(t)) {
        WritePlp(out, data);
    } else {
        WriteTextPointerValue(out, data);
    }
}

std::uint64_t TimeUnits(const ResultColumn& column, const SqlTime& time, int scale) {
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 59 || time.nanosecond >= 1000000000u) {
        Fail(column, "time of day out of range");
    }
    std::uint32_t divisor = 1;
    for (int i = scale; i < 9; ++i) {
        divisor *= 10;
    }
    if (time.nanosecond % divisor != 0) {
        Fail(column, "the fraction has more digits than the scale " + std::to_string(scale));
    }
    std::uint64_t unitsPerSecond = 1000000000u / divisor;
    std::uint64_t seconds =
        static_cast<std::uint64_t>(time.hour) * 3600 + time.minute * 60 + time.second;
    return seconds * unitsPerSecond + time.nanosecond / divisor;
}

void WriteTimeBytes(ByteWriter& out, std::uint64_t units, int scale) {
    out.uintN(units, TimeBytes(scale));
}

void CheckDate(const ResultColumn& column, const SqlDate& d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
        Fail(column, "date out of range");
    }
}

SqlTimestamp TimestampOf(const ResultColumn& column, const SqlValue& value) {
    switch (value.type) {
        case ValueType::Timestamp:
        case ValueType::Date:
        case ValueType::Time:
            return value.timestamp;
        case ValueType::Text: {
            auto parsed = ParseDateTimeText(value.text);
            if (!parsed) {
                Fail(column, "'" + value.text + "' is not a date or time");
            }
            return parsed->timestamp;
        }
        default:
            WrongKind(column, value);
    }
}

SqlGuid GuidOf(const ResultColumn& column, const SqlValue& value) {
    if (value.type == ValueType::Guid) {
        return value.guid;
    }
    if (value.type == ValueType::Text) {
        if (auto g = ParseGuid(value.text)) {
            return *g;
        }
    }
    WrongKind(column, value);
}

struct ClrTypeNames {
    const char* typeName;
    const char* assemblyQualifiedName;
};

ClrTypeNames ClrNames(SqlServerType type) {
    switch (type) {
        case SqlServerType::HierarchyId:
            return {"hierarchyid",
                    "Microsoft.SqlServer.Types.SqlHierarchyId, Microsoft.SqlServer.Types, "
                    "Version=11.0.0.0, Culture=neutral, PublicKeyToken=89845dcd8080cc91"};
        case SqlServerType::Geometry:
            return {"geometry",
                    "Microsoft.SqlServer.Types.SqlGeometry, Microsoft.SqlServer.Types, "
                    "Version=11.0.0.0, Culture=neutral, PublicKeyToken=89845dcd8080cc91"};
        default:
            return {"geography",
                    "Microsoft.SqlServer.Types.SqlGeography, Microsoft.SqlServer.Types, "
                    "Version=11.0.0.0, Culture=neutral, PublicKeyToken=89845dcd8080cc91"};
    }
}

// The base type byte that names a variant's base type: the fixed-length types for numbers,
// money, datetime and GUID, the same types as columns for the rest.
std::uint8_t VariantBaseTypeByte(SqlServerType type) {
    switch (type) {
        case SqlServerType::TinyInt:
            return type::Int1;
        case SqlServerType::SmallInt:
            return type::Int2;
        case SqlServerType::Int:
            return type::Int4;
        case SqlServerType::BigInt:
            return type::Int8;
        case SqlServerType::Bit:
            return type::Bit;
        case SqlServerType::Decimal:
            return type::DecimalN;
        case SqlServerType::Numeric:
            return type::NumericN;
        case SqlServerType::Money:
            return type::Money;
        case SqlServerType::SmallMoney:
            return type::Money4;
        case SqlServerType::Real:
            return type::Flt4;
        case SqlServerType::Float:
            return type::Flt8;
        case SqlServerType::UniqueIdentifier:
            return type::Guid;
        case SqlServerType::Date:
            return type::DateN;
        case SqlServerType::Time:
            return type::TimeN;
        case SqlServerType::DateTime:
            return type::DateTime;
        case SqlServerType::SmallDateTime:
            return type::DateTim4;
        case SqlServerType::DateTime2:
            return type::DateTime2N;
        case SqlServerType::DateTimeOffset:
            return type::DateTimeOffsetN;
        case SqlServerType::Char:
            return type::BigChar;
        case SqlServerType::VarChar:
            return type::BigVarChar;
        case SqlServerType::NChar:
            return type::NChar;
        case SqlServerType::NVarChar:
            return type::NVarChar;
        case SqlServerType::Binary:
            return type::BigBinary;
        case SqlServerType::VarBinary:
            return type::BigVarBinary;
        default:
            throw std::invalid_argument("not a base type of sql_variant: " +
                                        WireTypeName(WireType{type}));
    }
}

// A sql_variant value: its length, the base type byte, the count of property bytes, the
// properties (precision and scale, scale, maximum length, collation and maximum length) and the
// value as a column of the base type sends it, without that value's own length prefix.
void WriteVariantValue(ByteWriter& out, const ResultColumn& column, const SqlValue& value,
                       const Collation& collation) {
    if (!value.variant.known()) {
        Fail(column, "a sql_variant value needs its base type");
    }
    ResultColumn base;
    base.name = column.name;
    base.type = VariantWireType(value.variant);
    const WireType& t = base.type;
    std::string data;
    ByteWriter valueBytes(data);
    WriteColumnValue(valueBytes, base, value, collation);

    std::string properties;
    ByteWriter props(properties);
    std::size_t lengthPrefix = 1;
    switch (t.type) {
        case SqlServerType::Decimal:
        case SqlServerType::Numeric:
            props.u8(static_cast<std::uint8_t>(t.precision));
            props.u8(static_cast<std::uint8_t>(t.scale));
            break;
        case SqlServerType::Time:
        case SqlServerType::DateTime2:
        case SqlServerType::DateTimeOffset:
            props.u8(static_cast<std::uint8_t>(t.scale));
            break;
        case SqlServerType::Char:
        case SqlServerType::VarChar:
        case SqlServerType::NChar:
        case SqlServerType::NVarChar:
            for (std::uint8_t b : collation.wire) {
                props.u8(b);
            }
            [[fallthrough]];
        case SqlServerType::Binary:
        case SqlServerType::VarBinary: {
            const bool national =
                t.type == SqlServerType::NChar || t.type == SqlServerType::NVarChar;
            props.u16(static_cast<std::uint16_t>(t.length * (national ? 2 : 1)));
            lengthPrefix = 2;
            break;
        }
        default:
            break;
    }
    const std::string_view payload = std::string_view(data).substr(lengthPrefix);
    if (payload.size() > 8000) {
        Fail(column, "a sql_variant value holds at most 8000 bytes");
    }
    out.u32(static_cast<std::uint32_t>(2 + properties.size() + payload.size()));
    out.u8(VariantBaseTypeByte(t.type));
    out.u8(static_cast<std::uint8_t>(properties.size()));
    out.bytes(properties);
    out.bytes(payload);
}

}  // namespace

long DaysFromYearOne(const SqlDate& date) {
    auto daysFromCivil = [](long y, long m, long d) {
        y -= m <= 2 ? 1 : 0;
        long era = (y >= 0 ? y : y - 399) / 400;
        long yoe = y - era * 400;
        long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return daysFromCivil(date.year, date.month, date.day) - daysFromCivil(1, 1, 1);
}

void WriteColumnMetadata(ByteWriter& out, const ResultColumn& column, const Collation& collation) {
    const WireType& t = column.type;
    out.u32(t.type == SqlServerType::Timestamp ? UserTypeTimestamp : 0);
    std::uint16_t flags = column.nullable ? FlagNullable : 0;
    if (column.identity) {
        flags |= FlagIdentity;
    } else if (column.computed) {
        flags |= FlagComputed;
    } else if (t.type != SqlServerType::Timestamp) {
        flags |= FlagUpdatableUnknown;
    }
    out.u16(flags);

    auto collationBytes = [&] {
        for (std::uint8_t b : collation.wire) {
            out.u8(b);
        }
    };
    auto shortLength = [&](int units, int unitBytes) {
        out.u16(t.isMax() ? 0xFFFF : static_cast<std::uint16_t>(units * unitBytes));
    };
    switch (t.type) {
        case SqlServerType::TinyInt:
            out.u8(type::IntN);
            out.u8(1);
            break;
        case SqlServerType::SmallInt:
            out.u8(type::IntN);
            out.u8(2);
            break;
        case SqlServerType::Int:
            out.u8(type::IntN);
            out.u8(4);
            break;
        case SqlServerType::BigInt:
            out.u8(type::IntN);
            out.u8(8);
            break;
        case SqlServerType::Bit:
            out.u8(type::BitN);
            out.u8(1);
            break;
        case SqlServerType::Decimal:
        case SqlServerType::Numeric:
            out.u8(t.type == SqlServerType::Decimal ? type::DecimalN : type::NumericN);
            out.u8(static_cast<std::uint8_t>(DecimalBytes(t.precision)));
            out.u8(static_cast<std::uint8_t>(t.precision));
            out.u8(static_cast<std::uint8_t>(t.scale));
            break;
        case SqlServerType::Money:
            out.u8(type::MoneyN);
            out.u8(8);
            break;
        case SqlServerType::SmallMoney:
            out.u8(type::MoneyN);
            out.u8(4);
            break;
        case SqlServerType::Real:
            out.u8(type::FltN);
            out.u8(4);
            break;
        case SqlServerType::Float:
            out.u8(type::FltN);
            out.u8(8);
            break;
        case SqlServerType::Char:
            out.u8(type::BigChar);
            shortLength(t.length, 1);
            collationBytes();
            break;
        case SqlServerType::VarChar:
            out.u8(type::BigVarChar);
            shortLength(t.length, 1);
            collationBytes();
            break;
        case SqlServerType::NChar:
            out.u8(type::NChar);
            shortLength(t.length, 2);
            collationBytes();
            break;
        case SqlServerType::NVarChar:
            out.u8(type::NVarChar);
            shortLength(t.length, 2);
            collationBytes();
            break;
        case SqlServerType::Text:
            out.u8(type::Text);
            out.u32(0x7FFFFFFF);
            collationBytes();
            WriteTableName(out, column);
            break;
        case SqlServerType::NText:
            out.u8(type::NText);
            out.u32(0x7FFFFFFE);
            collationBytes();
            WriteTableName(out, column);
            break;
        case SqlServerType::Image:
            out.u8(type::Image);
            out.u32(0x7FFFFFFF);
            WriteTableName(out, column);
            break;
        case SqlServerType::Binary:
            out.u8(type::BigBinary);
            shortLength(t.length, 1);
            break;
        case SqlServerType::VarBinary:
            out.u8(type::BigVarBinary);
            shortLength(t.length, 1);
            break;
        case SqlServerType::Timestamp:
            out.u8(type::BigBinary);
            out.u16(8);
            break;
        case SqlServerType::UniqueIdentifier:
            out.u8(type::Guid);
            out.u8(16);
            break;
        case SqlServerType::Date:
            out.u8(type::DateN);
            break;
        case SqlServerType::Time:
            out.u8(type::TimeN);
            out.u8(static_cast<std::uint8_t>(t.scale));
            break;
        case SqlServerType::DateTime:
            out.u8(type::DateTimeN);
            out.u8(8);
            break;
        case SqlServerType::SmallDateTime:
            out.u8(type::DateTimeN);
            out.u8(4);
            break;
        case SqlServerType::DateTime2:
            out.u8(type::DateTime2N);
            out.u8(static_cast<std::uint8_t>(t.scale));
            break;
        case SqlServerType::DateTimeOffset:
            out.u8(type::DateTimeOffsetN);
            out.u8(static_cast<std::uint8_t>(t.scale));
            break;
        case SqlServerType::Xml:
            out.u8(type::Xml);
            out.u8(0);  // no schema collection
            break;
        case SqlServerType::SqlVariant:
            out.u8(type::Variant);
            out.u32(VariantMaxLength);
            break;
        case SqlServerType::HierarchyId:
        case SqlServerType::Geometry:
        case SqlServerType::Geography: {
            const ClrTypeNames names = ClrNames(t.type);
            out.u8(type::Udt);
            out.u16(t.type == SqlServerType::HierarchyId ? HierarchyIdMaxBytes : UnlimitedUdtBytes);
            out.bVarchar(column.databaseName);
            out.bVarchar("sys");
            out.bVarchar(names.typeName);
            out.usVarchar(names.assemblyQualifiedName);
            break;
        }
    }
    out.bVarchar(column.name);
}

void WriteColumnValue(ByteWriter& out, const ResultColumn& column, const SqlValue& value,
                      const Collation& collation) {
    const WireType& t = column.type;
    if (value.isNull()) {
        switch (t.type) {
            case SqlServerType::Char:
            case SqlServerType::VarChar:
            case SqlServerType::NChar:
            case SqlServerType::NVarChar:
            case SqlServerType::Binary:
            case SqlServerType::VarBinary:
            case SqlServerType::Timestamp:
            case SqlServerType::Xml:
                if (IsMaxType(t)) {
                    out.u64(PlpNull);
                } else {
                    out.u16(CharNull);
                }
                break;
            case SqlServerType::Text:
            case SqlServerType::NText:
            case SqlServerType::Image:
                out.u8(0);  // no text pointer
                break;
            case SqlServerType::SqlVariant:
                out.u32(0);
                break;
            case SqlServerType::HierarchyId:
            case SqlServerType::Geometry:
            case SqlServerType::Geography:
                out.u64(PlpNull);
                break;
            default:
                out.u8(0);  // zero length
                break;
        }
        return;
    }
    switch (t.type) {
        case SqlServerType::TinyInt:
        case SqlServerType::SmallInt:
        case SqlServerType::Int:
        case SqlServerType::BigInt: {
            static constexpr struct {
                int bytes;
                std::int64_t min, max;
            } ranges[] = {{1, 0, 255},
                          {2, INT16_MIN, INT16_MAX},
                          {4, INT32_MIN, INT32_MAX},
                          {8, INT64_MIN, INT64_MAX}};
            const auto& r =
                ranges[static_cast<int>(t.type) - static_cast<int>(SqlServerType::TinyInt)];
            std::int64_t v = ScaledInteger(column, value, 0, r.min, r.max);
            out.u8(static_cast<std::uint8_t>(r.bytes));
            out.uintN(static_cast<std::uint64_t>(v), r.bytes);
            break;
        }
        case SqlServerType::Bit: {
            std::int64_t v = 0;
            if (value.type == ValueType::Text && (value.text == "true" || value.text == "True")) {
                v = 1;
            } else if (value.type == ValueType::Text &&
                       (value.text == "false" || value.text == "False")) {
                v = 0;
            } else {
                v = ScaledInteger(column, value, 0, INT64_MIN, INT64_MAX) != 0 ? 1 : 0;
            }
            out.u8(1);
            out.u8(static_cast<std::uint8_t>(v));
            break;
        }
        case SqlServerType::Decimal:
        case SqlServerType::Numeric: {
            std::string text = NumberText(column, value);
            auto scaled = ScaleDecimal(text, t.scale);
            if (!scaled || static_cast<int>(scaled->digits.size()) > t.precision) {
                Fail(column, "'" + text + "' does not fit");
            }
            int size = DecimalBytes(t.precision);
            auto magnitude = MagnitudeBytes(scaled->digits, static_cast<std::size_t>(size - 1));
            if (!magnitude) {
                Fail(column, "'" + text + "' does not fit");
            }
            out.u8(static_cast<std::uint8_t>(size));
            out.u8(scaled->negative ? 0 : 1);
            out.bytes(*magnitude);
            break;
        }
        case SqlServerType::Money: {
            std::int64_t v = ScaledInteger(column, value, 4, INT64_MIN, INT64_MAX);
            auto u = static_cast<std::uint64_t>(v);
            out.u8(8);
            out.u32(static_cast<std::uint32_t>(u >> 32));
            out.u32(static_cast<std::uint32_t>(u));
            break;
        }
        case SqlServerType::SmallMoney: {
            std::int64_t v = ScaledInteger(column, value, 4, INT32_MIN, INT32_MAX);
            out.u8(4);
            out.u32(static_cast<std::uint32_t>(v));
            break;
        }
        case SqlServerType::Real:
        case SqlServerType::Float: {
            double d = 0;
            if (value.type == ValueType::Double) {
                d = value.real;
            } else if (value.type == ValueType::Single) {
                d = value.single;
            } else if (value.type == ValueType::Integer) {
                d = static_cast<double>(value.integer);
            } else {
                WrongKind(column, value);
            }
            if (!std::isfinite(d)) {
                Fail(column, "not a finite number");
            }
            if (t.type == SqlServerType::Real) {
                float f = value.type == ValueType::Single ? value.single : static_cast<float>(d);
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                out.u8(4);
                out.u32(bits);
            } else {
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                out.u8(8);
                out.u64(bits);
            }
            break;
        }
        case SqlServerType::Char:
        case SqlServerType::VarChar:
        case SqlServerType::Text: {
            std::string bytes = EncodeText(collation, TextOf(column, value));
            WriteVariable(out, column, std::move(bytes), static_cast<std::size_t>(t.length), ' ',
                          1);
            break;
        }
        case SqlServerType::NChar:
        case SqlServerType::NVarChar:
        case SqlServerType::NText:
        case SqlServerType::Xml: {
            std::string wide = Utf8ToUtf16(TextOf(column, value));
            WriteVariable(out, column, std::move(wide), static_cast<std::size_t>(t.length) * 2, ' ',
                          2);
            break;
        }
        case SqlServerType::Binary:
        case SqlServerType::VarBinary:
        case SqlServerType::Image:
            if (value.type != ValueType::Bytes && value.type != ValueType::Text) {
                WrongKind(column, value);
            }
            WriteVariable(out, column, value.text, static_cast<std::size_t>(t.length), '\0', 1);
            break;
        case SqlServerType::HierarchyId:
        case SqlServerType::Geometry:
        case SqlServerType::Geography:
            if (value.type != ValueType::Bytes) {
                WrongKind(column, value);
            }
            if (t.type == SqlServerType::HierarchyId && value.text.size() > HierarchyIdMaxBytes) {
                Fail(column, "a hierarchyid value has at most 892 bytes");
            }
            WritePlp(out, value.text);
            break;
        case SqlServerType::SqlVariant:
            WriteVariantValue(out, column, value, collation);
            break;
        case SqlServerType::Timestamp:
            if (value.type != ValueType::Bytes || value.text.size() != 8) {
                Fail(column, "a rowversion value has exactly 8 bytes");
            }
            out.u16(8);
            out.bytes(value.text);
            break;
        case SqlServerType::UniqueIdentifier: {
            SqlGuid g = GuidOf(column, value);
            out.u8(16);
            out.u32(g.data1);
            out.u16(g.data2);
            out.u16(g.data3);
            for (std::uint8_t b : g.data4) {
                out.u8(b);
            }
            break;
        }
        case SqlServerType::Date: {
            SqlTimestamp ts = TimestampOf(column, value);
            CheckDate(column, ts.date);
            out.u8(3);
            out.uintN(static_cast<std::uint64_t>(DaysFromYearOne(ts.date)), 3);
            break;
        }
        case SqlServerType::Time: {
            SqlTimestamp ts = TimestampOf(column, value);
            out.u8(static_cast<std::uint8_t>(TimeBytes(t.scale)));
            WriteTimeBytes(out, TimeUnits(column, ts.time, t.scale), t.scale);
            break;
        }
        case SqlServerType::DateTime2: {
            SqlTimestamp ts = TimestampOf(column, value);
            CheckDate(column, ts.date);
            out.u8(static_cast<std::uint8_t>(TimeBytes(t.scale) + 3));
            WriteTimeBytes(out, TimeUnits(column, ts.time, t.scale), t.scale);
            out.uintN(static_cast<std::uint64_t>(DaysFromYearOne(ts.date)), 3);
            break;
        }
        case SqlServerType::DateTimeOffset: {
            SqlTimestamp local{};
            int offset = 0;
            if (value.type == ValueType::Text) {
                auto parsed = ParseDateTimeText(value.text);
                if (!parsed) {
                    Fail(column, "'" + value.text + "' is not a date and time with offset");
                }
                local = parsed->timestamp;
                offset = parsed->offsetMinutes.value_or(0);
            } else {
                local = TimestampOf(column, value);
            }
            CheckDate(column, local.date);
            if (offset < -14 * 60 || offset > 14 * 60) {
                Fail(column, "offset out of range");
            }
            // The wire holds the UTC instant and the offset.
            long days = DaysFromYearOne(local.date);
            std::uint64_t units = TimeUnits(column, local.time, t.scale);
            std::int64_t unitsPerMinute = 60;
            for (int i = 0; i < t.scale; ++i) {
                unitsPerMinute *= 10;
            }
            std::int64_t unitsPerDay = unitsPerMinute * 24 * 60;
            std::int64_t utc = static_cast<std::int64_t>(units) - offset * unitsPerMinute;
            if (utc < 0) {
                utc += unitsPerDay;
                --days;
            } else if (utc >= unitsPerDay) {
                utc -= unitsPerDay;
                ++days;
            }
            if (days < 0 || days > DaysFromYearOne({9999, 12, 31})) {
                Fail(column, "date out of range");
            }
            out.u8(static_cast<std::uint8_t>(TimeBytes(t.scale) + 5));
            WriteTimeBytes(out, static_cast<std::uint64_t>(utc), t.scale);
            out.uintN(static_cast<std::uint64_t>(days), 3);
            out.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
            break;
        }
        case SqlServerType::DateTime: {
            SqlTimestamp ts = TimestampOf(column, value);
            CheckDate(column, ts.date);
            long days = DaysFromYearOne(ts.date) - DaysFromYearOne({1900, 1, 1});
            if (ts.date.year < 1753) {
                Fail(column, "datetime starts in 1753");
            }
            TimeUnits(column, ts.time, 9);  // range check
            std::uint64_t seconds = static_cast<std::uint64_t>(ts.time.hour) * 3600 +
                                    ts.time.minute * 60 + ts.time.second;
            // 1/300 second ticks, rounded as SQL Server rounds.
            std::uint64_t ticks = seconds * 300 + (ts.time.nanosecond * 3ull + 5000000) / 10000000;
            if (ticks >= 300ull * 86400) {
                ticks -= 300ull * 86400;
                ++days;
            }
            out.u8(8);
            out.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(days)));
            out.u32(static_cast<std::uint32_t>(ticks));
            break;
        }
        case SqlServerType::SmallDateTime: {
            SqlTimestamp ts = TimestampOf(column, value);
            CheckDate(column, ts.date);
            long days = DaysFromYearOne(ts.date) - DaysFromYearOne({1900, 1, 1});
            if (days < 0 || days > 0xFFFF) {
                Fail(column, "smalldatetime runs from 1900 to 2079");
            }
            if (ts.time.second != 0 || ts.time.nanosecond != 0) {
                Fail(column, "smalldatetime holds whole minutes");
            }
            TimeUnits(column, ts.time, 0);
            out.u8(4);
            out.u16(static_cast<std::uint16_t>(days));
            out.u16(static_cast<std::uint16_t>(ts.time.hour * 60 + ts.time.minute));
            break;
        }
    }
}

}  // namespace ds::tds
