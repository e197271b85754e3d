#include "OdbcTypeMap.h"

#include "SqlTypes.h"

namespace ds {

OdbcReadKind ReadKindOf(int sqlType) {
    using namespace sqltype;
    switch (sqlType) {
        case SmallInt:
        case Integer:
        case BigInt:
        case TinyInt:
            return OdbcReadKind::Integer;
        case Bit:
            return OdbcReadKind::Bit;
        case Numeric:
        case Decimal:
            return OdbcReadKind::Decimal;
        case Real:
            return OdbcReadKind::Single;
        case Float:
        case Double:
            return OdbcReadKind::Double;
        case Binary:
        case VarBinary:
        case LongVarBinary:
        case SsUdt:
            return OdbcReadKind::Bytes;
        case TypeDate:
            return OdbcReadKind::Date;
        case TypeTime:
        case SsTime2:
            return OdbcReadKind::Time;
        case TypeTimestamp:
            return OdbcReadKind::Timestamp;
        case Guid:
            return OdbcReadKind::Guid;
        case SsVariant:
            return OdbcReadKind::Variant;
        default:
            // Char, VarChar, LongVarChar, WChar, WVarChar, WLongVarChar, SsXml,
            // SsTimestampOffset and anything else.
            return OdbcReadKind::Text;
    }
}

namespace {

bool TwoDigits(std::string_view text, std::size_t at, int& value) {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' ||
        text[at + 1] > '9') {
        return false;
    }
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

}  // namespace

bool ParseTimeText(std::string_view text, SqlTime& time) {
    SqlTime parsed;
    if (!TwoDigits(text, 0, parsed.hour) || text.size() < 8 || text[2] != ':' ||
        !TwoDigits(text, 3, parsed.minute) || text[5] != ':' ||
        !TwoDigits(text, 6, parsed.second)) {
        return false;
    }
    if (parsed.hour > 23 || parsed.minute > 59 || parsed.second > 59) {
        return false;
    }
    std::string_view rest = text.substr(8);
    if (!rest.empty()) {
        if (rest.front() != '.' || rest.size() < 2) {
            return false;
        }
        rest.remove_prefix(1);
        std::uint32_t nanoseconds = 0;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c < '0' || c > '9') {
                return false;
            }
            if (i < 9) {
                nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(c - '0');
            } else if (c != '0') {
                return false;
            }
        }
        for (std::size_t i = rest.size(); i < 9; ++i) {
            nanoseconds *= 10;
        }
        parsed.nanosecond = nanoseconds;
    }
    time = parsed;
    return true;
}

}  // namespace ds
