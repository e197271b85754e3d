#include "ValueLiteral.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "DatabaseError.h"
#include "SqlTypes.h"
#include "TemporalText.h"
#include "TextHelpers.h"
#include "TextLiteral.h"
#include "ValueText.h"
#include "VariantType.h"

namespace ds {

namespace {

[[noreturn]] void Unconvertible(std::string_view fieldName, std::string_view form) {
    throw DatabaseError("Could not convert the value of field '" + std::string(fieldName) +
                        "' to " + std::string(form));
}

void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The decimal digits d1..dn (no trailing zeros) and e of a positive `value` = 0.d1..dn x 10^e.
struct Decimal {
    char digits[48];
    int count = 0;
    int exponent = 0;
};

// Reads std::to_chars's scientific form of a positive number, "d[.ddd]e[+-]xx", into `d`.
inline void ReadScientific(const char* p, const char* end, Decimal& d) {
    const char* exponentMark = end;
    for (const char* m = end; m != p;) {
        if (*--m == 'e') {
            exponentMark = m;
            break;
        }
    }
    d.count = 0;
    const char* m = p;
    if (m != exponentMark) {
        d.digits[d.count++] = *m++;
    }
    if (m != exponentMark && *m == '.') {
        ++m;
    }
    std::memcpy(d.digits + d.count, m, static_cast<std::size_t>(exponentMark - m));
    d.count += static_cast<int>(exponentMark - m);
    while (d.count > 1 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    int exponent = 0;
    if (exponentMark != end) {
        p = exponentMark + 1;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-') {
            negativeExponent = *p == '-';
            ++p;
        }
        for (; p != end; ++p) {
            exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    d.exponent = exponent + 1;
}

// Whether the digits read back as `value`.
template <typename T>
bool ReadsBackAs(const Decimal& d, T value) {
    char text[64];
    char* q = std::copy(d.digits, d.digits + d.count, text);
    *q++ = 'e';
    q = std::to_chars(q, text + sizeof text, d.exponent - d.count).ptr;
    T read = 0;
    std::from_chars(text, q, read);
    return read == value;
}

// The fewest digits that read back as positive `value` and do not lie outside its type's range:
// the shortest ones, but for the largest finite value the fewest truncated ones (the shortest
// may round up past it) and for the smallest normal value the fewest rounded up.
template <typename T>
void DigitsInRange(T value, Decimal& digits) {
    char buffer[64];
    const bool largest = value == std::numeric_limits<T>::max();
    const bool smallest = value == std::numeric_limits<T>::min();
    if (!largest && !smallest) {
        const auto shortest =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        ReadScientific(buffer, shortest.ptr, digits);
        return;
    }
    // More digits than either type needs, so that cutting them is cutting the exact value.
    Decimal exact;
    const auto all =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 40);
    ReadScientific(buffer, all.ptr, exact);
    for (int count = 1; count <= exact.count; ++count) {
        Decimal& d = digits;
        d.count = count;
        d.exponent = exact.exponent;
        std::copy(exact.digits, exact.digits + count, d.digits);
        if (smallest && count < exact.count) {
            int at = count - 1;
            while (at >= 0 && d.digits[at] == '9') {
                d.digits[at--] = '0';
            }
            if (at < 0) {
                d.digits[0] = '1';
                d.count = 1;
                ++d.exponent;
            } else {
                ++d.digits[at];
            }
        }
        while (d.count > 1 && d.digits[d.count - 1] == '0') {
            --d.count;
        }
        if (ReadsBackAs(d, value)) {
            return;
        }
    }
    digits = exact;
}

// Lays out the digits of `value` as the script's floating-number form. With the digits d1..dn
// and e such that value = 0.d1..dn x 10^e: 1 <= e <= 15 plain, -3 <= e <= 0 "0." + zeros +
// digits, otherwise d1[.d2..dn]E(e-1). The literal is put together in a local buffer and
// appended in one piece.
template <typename T>
void AppendFloatLayout(std::string& out, T value, std::string_view fieldName) {
    if (!std::isfinite(value)) {
        Unconvertible(fieldName, "a floating-point number: the value is not finite");
    }
    if (value == 0) {
        out.push_back('0');
        return;
    }
    char literal[64];
    char* q = literal;
    if (value < 0) {
        *q++ = '-';
    }
    Decimal d;
    DigitsInRange(value < 0 ? -value : value, d);
    const char* const digits = d.digits;
    const int count = d.count;
    const int e = d.exponent;

    if (e >= 1 && e <= 15) {
        const int whole = e < count ? e : count;
        q = std::copy(digits, digits + whole, q);
        q = std::fill_n(q, e - whole, '0');
        if (count > e) {
            *q++ = '.';
            q = std::copy(digits + e, digits + count, q);
        }
    } else if (e >= -3 && e <= 0) {
        *q++ = '0';
        *q++ = '.';
        q = std::fill_n(q, -e, '0');
        q = std::copy(digits, digits + count, q);
    } else {
        *q++ = digits[0];
        if (count > 1) {
            *q++ = '.';
            q = std::copy(digits + 1, digits + count, q);
        }
        *q++ = 'E';
        q = std::to_chars(q, literal + sizeof literal, e - 1).ptr;
    }
    out.append(literal, q);
}

// Exact number text (decimals as the engine delivers them), normalised.
void AppendDecimalText(std::string& out, std::string_view text, std::string_view fieldName) {
    if (!AppendNormalizedDecimal(out, text)) {
        Unconvertible(fieldName, "a number: '" + std::string(text) + "' is not a decimal number");
    }
}

void AppendNumber(std::string& out, const SqlValue& value, std::string_view fieldName) {
    switch (value.type) {
        case ValueType::Integer:
            AppendInteger(out, value.integer);
            return;
        case ValueType::Decimal:
        case ValueType::Text:
            AppendDecimalText(out, value.text, fieldName);
            return;
        case ValueType::Double:
            AppendFloatLayout(out, value.real, fieldName);
            return;
        case ValueType::Single:
            AppendFloatLayout(out, value.single, fieldName);
            return;
        default:
            Unconvertible(fieldName, "a number");
    }
}

bool TruthValue(const SqlValue& value, std::string_view fieldName) {
    switch (value.type) {
        case ValueType::Integer:
            return value.integer != 0;
        case ValueType::Text:
            if (value.text == "1" || SameText(value.text, "true")) {
                return true;
            }
            if (value.text == "0" || SameText(value.text, "false")) {
                return false;
            }
            break;
        default:
            break;
    }
    Unconvertible(fieldName, "Boolean");
}

void AppendTimestamp(std::string& out, const SqlTimestamp& timestamp) {
    AppendDate(out, timestamp.date);
    out.push_back('T');
    AppendTime(out, timestamp.time);
}

bool IsNational(FieldKind kind) {
    return kind == FieldKind::ftWideString || kind == FieldKind::ftWideMemo;
}

// A datetimeoffset from the driver's text, in ISO 8601 form.
void AppendDateTimeOffset(std::string& out, const SqlValue& value, std::string_view fieldName) {
    SqlTimestampOffset parsed;
    if (value.type != ValueType::Text || !ParseTimestampOffsetText(value.text, parsed)) {
        Unconvertible(fieldName, "a datetimeoffset: '" + value.text + "' is not one");
    }
    out.push_back('\'');
    AppendTimestampOffset(out, parsed);
    out.push_back('\'');
}

// A quoted literal; only text payloads can hold a quote or a control character.
void AppendQuotedValue(std::string& out, const LiteralForm& form, const SqlValue& value,
                       std::string_view fieldName) {
    const FieldKind kind = form.kind;
    switch (value.type) {
        case ValueType::Text:
        case ValueType::Bytes:
            AppendTextLiteral(out, value.text, IsNational(kind), form.severalRows);
            return;
        default:
            break;
    }
    if (IsNational(kind)) {
        out.push_back('N');
    }
    out.push_back('\'');
    switch (value.type) {
        case ValueType::Integer:
        case ValueType::Decimal:
        case ValueType::Double:
        case ValueType::Single:
            AppendNumber(out, value, fieldName);
            break;
        case ValueType::Date:
            AppendDate(out, value.timestamp.date);
            // A bare date is read by datetime as y-d-m under some settings; with a time it is not.
            if (kind == FieldKind::ftDateTime) {
                out.append("T00:00:00");
            }
            break;
        case ValueType::Time:
            AppendTime(out, value.timestamp.time);
            break;
        case ValueType::Timestamp:
            if (kind == FieldKind::ftDate) {
                AppendDate(out, value.timestamp.date);
            } else if (kind == FieldKind::ftTime) {
                AppendTime(out, value.timestamp.time);
            } else {
                AppendTimestamp(out, value.timestamp);
            }
            break;
        case ValueType::Guid:
            AppendGuid(out, value.guid);
            break;
        default:
            break;
    }
    out.push_back('\'');
}

}  // namespace

LiteralForm LiteralFormOf(FieldKind kind, const SqlColumn& column) {
    LiteralForm form;
    form.kind = kind;
    form.dateTimeOffset = column.sqlType == sqltype::SsTimestampOffset;
    return form;
}

void AppendFloatLiteral(std::string& out, double value, std::string_view fieldName) {
    AppendFloatLayout(out, value, fieldName);
}

void AppendFloatLiteral(std::string& out, float value, std::string_view fieldName) {
    AppendFloatLayout(out, value, fieldName);
}

void AppendValueLiteral(std::string& out, FieldKind kind, const SqlValue& value,
                        std::string_view fieldName) {
    AppendValueLiteral(out, LiteralForm{kind, false, false}, value, fieldName);
}

void AppendValueLiteral(std::string& out, const LiteralForm& form, const SqlValue& value,
                        std::string_view fieldName) {
    if (value.isNull()) {
        out.append("NULL");
        return;
    }
    const FieldKind kind = form.kind;
    if (kind == FieldKind::ftVariant && value.variant.known()) {
        // The base type's own literal, cast back to that type, so that the variant reads it
        // back as the same type holding the same value.
        const VariantBase base = value.variant.base;
        out.append("CAST(");
        AppendValueLiteral(
            out, LiteralForm{VariantFieldKind(base), base == VariantBase::DateTimeOffset, false},
            value, fieldName);
        out.append(" AS ");
        out.append(VariantTypeName(value.variant));
        out.push_back(')');
        return;
    }
    if (form.dateTimeOffset) {
        AppendDateTimeOffset(out, value, fieldName);
        return;
    }
    switch (kind) {
        case FieldKind::ftBoolean:
            out.push_back(TruthValue(value, fieldName) ? '1' : '0');
            return;
        case FieldKind::ftBytes:
        case FieldKind::ftVarBytes:
        case FieldKind::ftBlob:
            if (value.type != ValueType::Bytes && value.type != ValueType::Text) {
                Unconvertible(fieldName, "bytes");
            }
            AppendHexLiteral(out, value.text);
            return;
        case FieldKind::ftSmallint:
        case FieldKind::ftInteger:
        case FieldKind::ftWord:
        case FieldKind::ftAutoInc:
        case FieldKind::ftLargeint:
        case FieldKind::ftBCD:
        case FieldKind::ftFloat:
            AppendNumber(out, value, fieldName);
            return;
        default:
            AppendQuotedValue(out, form, value, fieldName);
            return;
    }
}

}  // namespace ds
