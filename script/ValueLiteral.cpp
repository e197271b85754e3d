#include "ValueLiteral.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "DatabaseError.h"
#include "LoadSafeText.h"
#include "TextHelpers.h"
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

// Lays out the shortest scientific form that std::to_chars gives ("-1.25e+01") as the script's
// floating-number form. With the digits d1..dn and e such that value = 0.d1..dn x 10^e:
// 1 <= e <= 15 plain, -3 <= e <= 0 "0." + zeros + digits, otherwise d1[.d2..dn]E(e-1).
// The literal is put together in a local buffer and appended in one piece.
template <typename T>
void AppendFloatLayout(std::string& out, T value, std::string_view fieldName) {
    if (!std::isfinite(value)) {
        Unconvertible(fieldName, "a floating-point number: the value is not finite");
    }
    if (value == 0) {
        out.push_back('0');
        return;
    }
    char buffer[64];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const char* p = buffer;
    char literal[64];
    char* q = literal;
    if (*p == '-') {
        *q++ = '-';
        ++p;
    }
    // The mantissa "d" or "d.ddd", then "e", the exponent's sign and its digits.
    const char* exponentMark = end;
    for (const char* m = end; m != p;) {
        if (*--m == 'e') {
            exponentMark = m;
            break;
        }
    }
    char digits[32];
    int count = 0;
    const char* m = p;
    if (m != exponentMark) {
        digits[count++] = *m++;
    }
    if (m != exponentMark && *m == '.') {
        ++m;
    }
    std::memcpy(digits + count, m, static_cast<std::size_t>(exponentMark - m));
    count += static_cast<int>(exponentMark - m);
    while (count > 1 && digits[count - 1] == '0') {
        --count;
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
    const int e = exponent + 1;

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

// The value's text inside a quoted literal; only text payloads can hold a quote.
void AppendTextLiteral(std::string& out, FieldKind kind, const SqlValue& value,
                       std::string_view fieldName) {
    if (kind == FieldKind::ftWideString || kind == FieldKind::ftWideMemo) {
        out.push_back('N');
    }
    switch (value.type) {
        case ValueType::Text:
        case ValueType::Bytes:
            AppendQuotedText(out, value.text);
            return;
        default:
            break;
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

void AppendQuotedText(std::string& out, std::string_view text) {
    out.push_back('\'');
    const unsigned marks = LiteralTextMarks(text);
    if (marks == 0) {
        out.append(text);
        out.push_back('\'');
        return;
    }
    if ((marks & kHoldsLowByte) != 0 && HoldsLineBreak(text)) {
        AppendLoadSafeText(out, text);
        out.push_back('\'');
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t quote = text.find('\'', start);
        if (quote == std::string_view::npos) {
            out.append(text.substr(start));
            break;
        }
        out.append(text.substr(start, quote + 1 - start));
        out.push_back('\'');
        start = quote + 1;
    }
    out.push_back('\'');
}

void AppendFloatLiteral(std::string& out, double value, std::string_view fieldName) {
    AppendFloatLayout(out, value, fieldName);
}

void AppendFloatLiteral(std::string& out, float value, std::string_view fieldName) {
    AppendFloatLayout(out, value, fieldName);
}

void AppendValueLiteral(std::string& out, FieldKind kind, const SqlValue& value,
                        std::string_view fieldName) {
    if (value.isNull()) {
        out.append("NULL");
        return;
    }
    if (kind == FieldKind::ftVariant && value.variant.known()) {
        // The base type's own literal, cast back to that type, so that the variant reads it
        // back as the same type holding the same value.
        out.append("CAST(");
        AppendValueLiteral(out, VariantFieldKind(value.variant.base), value, fieldName);
        out.append(" AS ");
        out.append(VariantTypeName(value.variant));
        out.push_back(')');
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
            AppendTextLiteral(out, kind, value, fieldName);
            return;
    }
}

}  // namespace ds
