/*
 * Models the column types of SQL Server for fixtures: it parses a declaration such as
 * "decimal(10,2)" and turns the text of a value into the form a driver would deliver.
 * ParseColumnType fills a ColumnType, whose base, length and scale then steer everything else,
 * from the description of the column to the range checks in ParseValue. The meaning of `length`
 * depends on the base: characters or bytes, with 0 for max, precision for exact numbers, and
 * fraction digits for time types. Text that does not fit its type ends in a FixtureError. A
 * sql_variant value carries its own base type, converted to and from a ColumnType through one
 * table of pairs.
 */
#include "ColumnType.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "SqlTypes.h"
#include "ValueText.h"

namespace ds {

namespace {

// Folds ASCII letters only and does not depend on the locale, which is enough for type names and
// for "max", "true" and "false".
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Being noreturn, it can end a branch of a function that returns a value. It also lets callers
// dereference an optional right after the check that calls it.
[[noreturn]] void Bad(std::string_view what, std::string_view text) {
    throw FixtureError(std::string(what) + ": \"" + std::string(text) + "\"");
}

struct TypeName {
    const char* name;
    BaseType base;
};

// Several names may map to one base. NameOf takes the first entry for a base, so the order decides
// the spelling in declarations: "int" must stay before "integer", "nvarchar" before "sysname" and
// "timestamp" before "rowversion".
constexpr TypeName TypeNames[] = {
    {"bit", BaseType::Bit},
    {"tinyint", BaseType::TinyInt},
    {"smallint", BaseType::SmallInt},
    {"int", BaseType::Int},
    {"integer", BaseType::Int},
    {"bigint", BaseType::BigInt},
    {"decimal", BaseType::Decimal},
    {"dec", BaseType::Decimal},
    {"numeric", BaseType::Numeric},
    {"money", BaseType::Money},
    {"smallmoney", BaseType::SmallMoney},
    {"real", BaseType::Real},
    {"float", BaseType::Float},
    {"char", BaseType::Char},
    {"varchar", BaseType::VarChar},
    {"text", BaseType::Text},
    {"nchar", BaseType::NChar},
    {"nvarchar", BaseType::NVarChar},
    {"sysname", BaseType::NVarChar},
    {"ntext", BaseType::NText},
    {"xml", BaseType::Xml},
    {"binary", BaseType::Binary},
    {"varbinary", BaseType::VarBinary},
    {"image", BaseType::Image},
    {"timestamp", BaseType::Timestamp},
    {"rowversion", BaseType::Timestamp},
    {"uniqueidentifier", BaseType::UniqueIdentifier},
    {"date", BaseType::Date},
    {"time", BaseType::Time},
    {"datetime", BaseType::DateTime},
    {"smalldatetime", BaseType::SmallDateTime},
    {"datetime2", BaseType::DateTime2},
    {"datetimeoffset", BaseType::DateTimeOffset},
    {"sql_variant", BaseType::SqlVariant},
    {"hierarchyid", BaseType::HierarchyId},
    {"geometry", BaseType::Geometry},
    {"geography", BaseType::Geography},
};

const char* NameOf(BaseType base) {
    for (const TypeName& t : TypeNames) {
        if (t.base == base) {
            return t.name;
        }
    }
    return "?";
}

// The number must fill the whole argument, so "10x" and an empty argument are refused. A minus
// sign is accepted, which is why each caller checks the lower bound too.
std::optional<int> ParseSmallNumber(std::string_view s) {
    s = Trim(s);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
        return std::nullopt;
    }
    return value;
}

// Counts code points of UTF-8 text, or UTF-16 code units when `utf16` is set.
std::size_t TextLength(std::string_view text, bool utf16) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Continuation bytes are skipped, so a character counts at its lead byte. A character with
        // a lead of F0 or more counts 1 as a code point and 2 in UTF-16.
        if ((c & 0xC0) != 0x80) {
            ++n;
            if (utf16 && c >= 0xF0) {
                ++n;  // a surrogate pair
            }
        }
    }
    return n;
}

bool IsLeap(int year) {
    // 2000 is a leap year and 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` indexes the array and must lie between 1 and 12; ReadDate checks that before it calls.
int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Carries a day into month and year: 1999-12-31 becomes 2000-01-01. The year has no upper bound
// here, so the caller checks the range after the carry.
void NextDay(SqlDate& d) {
    if (++d.day > DaysInMonth(d.year, d.month)) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
}

// Rounding up can ripple through hour, day, month and year, so 23:59 on the last day of a year
// ends at 00:00 on the first day of the next.
void AddMinute(SqlTimestamp& t) {
    if (++t.time.minute == 60) {
        t.time.minute = 0;
        if (++t.time.hour == 24) {
            t.time.hour = 0;
            NextDay(t.date);
        }
    }
}

// Used when a rounded fraction reaches a full second; the fraction itself is left for the caller
// to reset.
void AddSecond(SqlTimestamp& t) {
    if (++t.time.second == 60) {
        t.time.second = 0;
        AddMinute(t);
    }
}

// Reads exactly `digits` decimal digits at `pos`.
bool ReadDigits(std::string_view s, std::size_t& pos, std::size_t digits, int& out) {
    // The count is exact: "7" does not pass for two digits. On failure `pos` stays put, though
    // `out` may already hold part of a number.
    if (pos + digits > s.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        out = out * 10 + (c - '0');
    }
    pos += digits;
    return true;
}

bool ReadDate(std::string_view s, std::size_t& pos, SqlDate& d) {
    // A local position is advanced, and `pos` moves only when the whole date is good. The fields
    // of `d` may be changed even when the result is false.
    std::size_t p = pos;
    if (!ReadDigits(s, p, 4, d.year) || p >= s.size() || s[p++] != '-' ||
        !ReadDigits(s, p, 2, d.month) || p >= s.size() || s[p++] != '-' ||
        !ReadDigits(s, p, 2, d.day)) {
        return false;
    }
    // The month is tested before DaysInMonth uses it as an index. Year 0000 is refused, and
    // 2023-02-29 fails on the length of the month.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > DaysInMonth(d.year, d.month)) {
        return false;
    }
    pos = p;
    return true;
}

// "HH:MM[:SS[.fraction]]"; the fraction's digits go to `fraction` (at most 9 kept as given).
bool ReadTime(std::string_view s, std::size_t& pos, SqlTime& t, std::string& fraction) {
    // As in ReadDate, `pos` moves only on success. The nanoseconds of `t` are not set here: the
    // digits go back as text, because how many of them may be kept depends on the column type.
    std::size_t p = pos;
    if (!ReadDigits(s, p, 2, t.hour) || p >= s.size() || s[p++] != ':' ||
        !ReadDigits(s, p, 2, t.minute)) {
        return false;
    }
    // Seconds are optional, so both results are reset first: "12:30" gives second 0 and an empty
    // fraction.
    t.second = 0;
    fraction.clear();
    if (p < s.size() && s[p] == ':') {
        ++p;
        if (!ReadDigits(s, p, 2, t.second)) {
            return false;
        }
        if (p < s.size() && s[p] == '.') {
            ++p;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
                fraction.push_back(s[p++]);
            }
            // A point must be followed by at least one digit, so "12:30:15." is refused.
            if (fraction.empty()) {
                return false;
            }
        }
    }
    // Midnight can be written only as 00:00, not 24:00, and a leap second 60 is refused.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) {
        return false;
    }
    pos = p;
    return true;
}

// The fraction's digits (trailing zeros beyond `keep` allowed) as nanoseconds; nullopt when it
// has significant digits beyond `keep`.
std::optional<std::uint32_t> FractionNanos(const std::string& fraction, int keep) {
    // Zeros beyond `keep` lose nothing and pass: with keep 2, "1200" is good and "123" is not.
    for (std::size_t i = static_cast<std::size_t>(keep); i < fraction.size(); ++i) {
        if (fraction[i] != '0') {
            return std::nullopt;
        }
    }
    // Missing digits count as zeros, so "5" becomes 500000000. Nine digits reach at most
    // 999999999, which fits 32 bits.
    std::uint32_t nanos = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        nanos =
            nanos * 10 + (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
    }
    return nanos;
}

// Reads the date and optional time common to datetime, smalldatetime and datetime2, then applies
// the precision of the type. The first two round and may carry into the date, so their ranges are
// checked on the rounded value.
SqlValue TimestampValue(const ColumnType& type, std::string_view text) {
    SqlTimestamp ts;
    std::size_t pos = 0;
    if (!ReadDate(text, pos, ts.date)) {
        Bad("not a date and time (YYYY-MM-DD hh:mm:ss.fff)", text);
    }
    std::string fraction;
    // A date alone is accepted. If anything follows, it must be a "T" or a blank and then a time
    // that runs to the end of the text.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != ' ') {
            Bad("not a date and time (YYYY-MM-DD hh:mm:ss.fff)", text);
        }
        ++pos;
        if (!ReadTime(text, pos, ts.time, fraction) || pos != text.size()) {
            Bad("not a date and time (YYYY-MM-DD hh:mm:ss.fff)", text);
        }
    }
    switch (type.base) {
        case BaseType::DateTime: {
            const auto nanos = FractionNanos(fraction, 3);
            if (!nanos) {
                Bad("datetime keeps at most 3 fraction digits", text);
            }
            // datetime counts 1/300 s ticks: .000, .003, .007, .010, ...
            const int ms = static_cast<int>(*nanos / 1000000);
            // Rounds milliseconds to the nearest tick, then the tick back to milliseconds. 5 ms
            // gives (15 + 5) / 10 = 2 ticks and (20 + 1) / 3 = 7 ms; 2 ms gives 1 tick and 3 ms; 1
            // ms gives 0.
            const int ticks = (ms * 3 + 5) / 10;
            int rounded = (ticks * 10 + 1) / 3;
            // 999 ms gives 300 ticks, a full second, which comes back as 1000 ms. It must be
            // carried, since the fraction cannot hold it.
            if (rounded == 1000) {
                rounded = 0;
                AddSecond(ts);
            }
            ts.time.nanosecond = static_cast<std::uint32_t>(rounded) * 1000000u;
            if (ts.date.year < 1753) {
                Bad("datetime starts at 1753-01-01", text);
            }
            // Rounding can leave the four-digit years: 9999-12-31 23:59:59.999 carries into year
            // 10000 and is refused here.
            if (ts.date.year > 9999) {
                Bad("datetime ends at 9999-12-31 23:59:59.997", text);
            }
            break;
        }
        case BaseType::SmallDateTime: {
            const auto nanos = FractionNanos(fraction, 3);
            if (!nanos) {
                Bad("smalldatetime keeps at most 3 fraction digits", text);
            }
            // Rounded to the minute: 29.998 s and less down, 29.999 s and more up.
            const int ms = ts.time.second * 1000 + static_cast<int>(*nanos / 1000000);
            ts.time.second = 0;
            ts.time.nanosecond = 0;
            if (ms >= 29999) {
                AddMinute(ts);
            }
            const bool tooEarly = ts.date.year < 1900;
            // The rounded value is tested, so 2079-06-06 23:59:29.999, which moves on to June 7,
            // is too late.
            const bool tooLate = ts.date.year > 2079 ||
                                 (ts.date.year == 2079 &&
                                  (ts.date.month > 6 || (ts.date.month == 6 && ts.date.day > 6)));
            if (tooEarly || tooLate) {
                Bad("smalldatetime runs from 1900-01-01 to 2079-06-06 23:59", text);
            }
            break;
        }
        default: {
            // For datetime2 `length` is the number of fraction digits. Nothing is rounded: a
            // significant digit too many is an error, so that a fixture states exactly the value
            // that is stored.
            const auto nanos = FractionNanos(fraction, type.length);
            if (!nanos) {
                Bad("more fraction digits than the type keeps", text);
            }
            ts.time.nanosecond = *nanos;
            break;
        }
    }
    SqlValue v;
    v.type = ValueType::Timestamp;
    v.timestamp = ts;
    return v;
}

// datetimeoffset arrives as the driver's text: "YYYY-MM-DD hh:mm:ss[.fraction] +hh:mm", with
// exactly the column's fraction digits, whatever form the fixture wrote.
std::string DateTimeOffsetText(const ColumnType& type, std::string_view text) {
    constexpr const char* form = "not a datetimeoffset (YYYY-MM-DD hh:mm:ss.fffffff +hh:mm)";
    SqlDate date;
    SqlTime time;
    std::string fraction;
    std::size_t pos = 0;
    // The time is required here, unlike in TimestampValue, because an offset has to follow it.
    if (!ReadDate(text, pos, date) || pos >= text.size() ||
        (text[pos] != 'T' && text[pos] != ' ')) {
        Bad(form, text);
    }
    ++pos;
    if (!ReadTime(text, pos, time, fraction)) {
        Bad(form, text);
    }
    // Blanks before the sign are optional on input, while the output has exactly one.
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    int offsetHours = 0;
    int offsetMinutes = 0;
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
        Bad(form, text);
    }
    const char sign = text[pos++];
    if (!ReadDigits(text, pos, 2, offsetHours) || pos >= text.size() || text[pos++] != ':' ||
        !ReadDigits(text, pos, 2, offsetMinutes) || pos != text.size() || offsetHours > 14 ||
        offsetMinutes > 59) {
        Bad(form, text);
    }
    // Only the check matters and the nanoseconds are dropped, since the result is text.
    if (!FractionNanos(fraction, type.length)) {
        Bad("more fraction digits than the type keeps", text);
    }
    // Cuts zeros beyond the column's digits or pads with zeros. For datetimeoffset(3),
    // "2024-01-02T03:04:05.5+01:00" comes out as "2024-01-02 03:04:05.500 +01:00".
    fraction.resize(static_cast<std::size_t>(type.length), '0');
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                  date.day, time.hour, time.minute, time.second);
    std::string out = buffer;
    // With datetimeoffset(0) there are no fraction digits and the point is left out as well.
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    std::snprintf(buffer, sizeof buffer, " %c%02d:%02d", sign, offsetHours, offsetMinutes);
    out += buffer;
    return out;
}

std::string HexBytes(std::string_view text) {
    // An odd length means half a byte and is refused. "0x" alone passes and gives an empty value.
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
        text.size() % 2 != 0) {
        Bad("not a binary value (0x followed by pairs of hexadecimal digits)", text);
    }
    std::string bytes;
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            Bad("not a binary value (0x followed by pairs of hexadecimal digits)", text);
        }
        // The first digit is the high half of the byte: "1A" gives 1 * 16 + 10 = 26.
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

SqlGuid GuidValue(std::string_view text) {
    const std::optional<SqlGuid> guid = ParseGuid(text);
    if (!guid) {
        Bad("not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)", text);
    }
    return *guid;
}

// Exact decimal text with exactly `scale` fraction digits, e.g. "-0.0001", "12.5000", "7".
std::string DecimalText(const ColumnType& type, std::string_view text) {
    // The number is handled as text throughout, as up to 38 digits fit neither a double nor a
    // 64-bit integer. Sign, whole part and fraction are taken apart, normalized and joined again
    // at the end.
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::string whole;
    std::string fraction;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        whole.push_back(text[pos++]);
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction.push_back(text[pos++]);
        }
    }
    // Either side of the point may be missing, so "5." and ".5" are numbers; a lone sign or point
    // is not.
    if (pos != text.size() || (whole.empty() && fraction.empty())) {
        Bad("not a decimal number", text);
    }
    // Leading zeros must not count against the precision. When the whole part is only zeros,
    // find_first_not_of gives npos and min makes that the full size, which leaves it empty.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    const std::size_t scale = static_cast<std::size_t>(type.scale);
    // Zeros past the scale are dropped without loss: with scale 2, "1.500" becomes "1.50", while
    // "1.505" is refused just below.
    while (fraction.size() > scale && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (fraction.size() > scale) {
        Bad("more decimal places than the scale of " + type.declaration(), text);
    }
    fraction.resize(scale, '0');
    // The whole part may have precision minus scale digits: decimal(6,4) takes "0012.5" as
    // "12.5000" but refuses "123".
    if (whole.size() > static_cast<std::size_t>(type.length - type.scale)) {
        Bad("too many digits for " + type.declaration(), text);
    }
    if (type.base == BaseType::Money || type.base == BaseType::SmallMoney) {
        // Ranges of the eight-byte and four-byte counts of ten-thousandths.
        const std::string units = whole + fraction;
        // With four fraction digits, the digits of both parts read together are the count of
        // ten-thousandths. The digit check above leaves at most 19 digits, so the count fits an
        // unsigned 64-bit integer and from_chars cannot overflow.
        const unsigned long long limit =
            type.base == BaseType::Money ? 9223372036854775807ull : 2147483647ull;
        unsigned long long count = 0;
        std::from_chars(units.data(), units.data() + units.size(), count);
        // The negative side reaches one count further, as in two's complement: smallmoney takes
        // -214748.3648 but 214748.3647 at most.
        if (count > limit + (negative ? 1 : 0)) {
            Bad("out of the range of " + type.declaration(), text);
        }
    }
    // Zero loses its sign, so "-0.00" is written "0.00".
    const bool zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
    std::string out;
    if (negative && !zero) {
        out.push_back('-');
    }
    out += whole.empty() ? "0" : whole;
    if (scale > 0) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

SqlValue IntegerValue(const ColumnType& type, std::string_view text) {
    std::int64_t v = 0;
    std::string_view digits = text;
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        Bad("not an integer for " + type.declaration(), text);
    }
    // bigint keeps these full limits: a number beyond them already fails in from_chars and is
    // reported as not an integer.
    std::int64_t lo = INT64_MIN;
    std::int64_t hi = INT64_MAX;
    switch (type.base) {
        case BaseType::Bit:
            lo = 0;
            hi = 1;
            break;
        case BaseType::TinyInt:
            lo = 0;
            hi = 255;
            break;
        case BaseType::SmallInt:
            lo = INT16_MIN;
            hi = INT16_MAX;
            break;
        case BaseType::Int:
            lo = INT32_MIN;
            hi = INT32_MAX;
            break;
        default:
            break;
    }
    if (v < lo || v > hi) {
        Bad("out of the range of " + type.declaration(), text);
    }
    SqlValue value;
    value.setInteger(v);
    return value;
}

}  // namespace

std::string ColumnType::declaration() const {
    std::string out = NameOf(base);
    switch (base) {
        case BaseType::Char:
        case BaseType::VarChar:
        case BaseType::NChar:
        case BaseType::NVarChar:
        case BaseType::Binary:
        case BaseType::VarBinary:
            // 0 stands for max. varchar(max) has length 0 and is written that way again, so
            // ParseColumnType can read the declaration back.
            out += length == 0 ? "(max)" : "(" + std::to_string(length) + ")";
            break;
        case BaseType::Decimal:
        case BaseType::Numeric:
            out += "(" + std::to_string(length) + "," + std::to_string(scale) + ")";
            break;
        case BaseType::Time:
        case BaseType::DateTime2:
        case BaseType::DateTimeOffset:
            out += "(" + std::to_string(length) + ")";
            break;
        default:
            break;
    }
    return out;
}

// Gives the column as a driver would describe it through ODBC: type code, size and decimal digits.
// The size is precision for exact numbers, mantissa bits for real and float, and the width of the
// printed text for dates and times. The lengths of max types go out as 0.
SqlColumn ColumnType::describe() const {
    using namespace sqltype;
    SqlColumn c;
    auto set = [&c](int sqlType, std::int64_t size, int digits = 0) {
        c.sqlType = sqlType;
        c.columnSize = size;
        c.decimalDigits = digits;
    };
    // The printed fraction takes its digits and the point, and nothing at all without digits. So
    // time(7) has size 8 + 8 = 16, time(0) has 8, and datetime2(3) has 19 + 4 = 23.
    const int fractionSize = length > 0 ? length + 1 : 0;
    switch (base) {
        case BaseType::Bit:
            set(Bit, 1);
            break;
        case BaseType::TinyInt:
            set(TinyInt, 3);
            break;
        case BaseType::SmallInt:
            set(SmallInt, 5);
            break;
        case BaseType::Int:
            set(Integer, 10);
            break;
        case BaseType::BigInt:
            set(BigInt, 19);
            break;
        case BaseType::Decimal:
            set(Decimal, length, scale);
            break;
        case BaseType::Numeric:
            set(Numeric, length, scale);
            break;
        // Money is described as a decimal with its fixed precision and scale; no type code of its
        // own is used.
        case BaseType::Money:
            set(Decimal, 19, 4);
            break;
        case BaseType::SmallMoney:
            set(Decimal, 10, 4);
            break;
        case BaseType::Real:
            set(Real, 24);
            break;
        case BaseType::Float:
            set(Float, 53);
            break;
        case BaseType::Char:
            set(Char, length);
            break;
        case BaseType::VarChar:
            set(VarChar, length);
            break;
        case BaseType::Text:
            set(LongVarChar, 2147483647);
            break;
        case BaseType::NChar:
            set(WChar, length);
            break;
        case BaseType::NVarChar:
            set(WVarChar, length);
            break;
        case BaseType::NText:
            set(WLongVarChar, 1073741823);
            break;
        case BaseType::Xml:
            set(SsXml, 0);
            break;
        case BaseType::Binary:
            set(Binary, length);
            break;
        case BaseType::VarBinary:
            set(VarBinary, length);
            break;
        case BaseType::Image:
            set(LongVarBinary, 2147483647);
            break;
        // This is the row version, eight bytes of binary data, and has nothing to do with date and
        // time. The column types that hold those use TypeTimestamp.
        case BaseType::Timestamp:
            set(Binary, 8);
            break;
        case BaseType::UniqueIdentifier:
            set(Guid, 36);
            break;
        case BaseType::Date:
            set(TypeDate, 10);
            break;
        case BaseType::Time:
            set(SsTime2, 8 + fractionSize, length);
            break;
        case BaseType::DateTime:
            set(TypeTimestamp, 23, 3);
            break;
        case BaseType::SmallDateTime:
            set(TypeTimestamp, 16, 0);
            break;
        case BaseType::DateTime2:
            set(TypeTimestamp, 19 + fractionSize, length);
            break;
        case BaseType::DateTimeOffset:
            set(SsTimestampOffset, 26 + fractionSize, length);
            break;
        case BaseType::SqlVariant:
            set(SsVariant, 8000);
            break;
        case BaseType::HierarchyId:
            set(SsUdt, 892);
            break;
        case BaseType::Geometry:
        case BaseType::Geography:
            set(SsUdt, 0);
            break;
    }
    return c;
}

// Chooses which form of SqlValue a column delivers; `accepts` holds values to it, and ParseValue
// produces it. Whatever is not listed arrives as text: the character types, xml, datetimeoffset
// and sql_variant itself.
ValueType ColumnType::valueType() const {
    switch (base) {
        case BaseType::Bit:
        case BaseType::TinyInt:
        case BaseType::SmallInt:
        case BaseType::Int:
        case BaseType::BigInt:
            return ValueType::Integer;
        case BaseType::Decimal:
        case BaseType::Numeric:
        case BaseType::Money:
        case BaseType::SmallMoney:
            return ValueType::Decimal;
        case BaseType::Real:
            return ValueType::Single;
        case BaseType::Float:
            return ValueType::Double;
        case BaseType::Binary:
        case BaseType::VarBinary:
        case BaseType::Image:
        case BaseType::Timestamp:
        case BaseType::HierarchyId:
        case BaseType::Geometry:
        case BaseType::Geography:
            return ValueType::Bytes;
        case BaseType::UniqueIdentifier:
            return ValueType::Guid;
        case BaseType::Date:
            return ValueType::Date;
        case BaseType::Time:
            return ValueType::Time;
        case BaseType::DateTime:
        case BaseType::SmallDateTime:
        case BaseType::DateTime2:
            return ValueType::Timestamp;
        default:
            return ValueType::Text;
    }
}

// The numbers are the type ids SQL Server keeps in its catalog. The switch has no default, so a
// compiler can point out an enumerator added later without an id.
int ColumnType::xtype() const {
    switch (base) {
        case BaseType::Bit:
            return 104;
        case BaseType::TinyInt:
            return 48;
        case BaseType::SmallInt:
            return 52;
        case BaseType::Int:
            return 56;
        case BaseType::BigInt:
            return 127;
        case BaseType::Decimal:
            return 106;
        case BaseType::Numeric:
            return 108;
        case BaseType::Money:
            return 60;
        case BaseType::SmallMoney:
            return 122;
        case BaseType::Real:
            return 59;
        case BaseType::Float:
            return 62;
        case BaseType::Char:
            return 175;
        case BaseType::VarChar:
            return 167;
        case BaseType::Text:
            return 35;
        case BaseType::NChar:
            return 239;
        case BaseType::NVarChar:
            return 231;
        case BaseType::NText:
            return 99;
        case BaseType::Xml:
            return 241;
        case BaseType::Binary:
            return 173;
        case BaseType::VarBinary:
            return 165;
        case BaseType::Image:
            return 34;
        case BaseType::Timestamp:
            return 189;
        case BaseType::UniqueIdentifier:
            return 36;
        case BaseType::Date:
            return 40;
        case BaseType::Time:
            return 41;
        case BaseType::DateTime:
            return 61;
        case BaseType::SmallDateTime:
            return 58;
        case BaseType::DateTime2:
            return 42;
        case BaseType::DateTimeOffset:
            return 43;
        case BaseType::SqlVariant:
            return 98;
        // The CLR types share one id, so it cannot tell them apart.
        case BaseType::HierarchyId:
        case BaseType::Geometry:
        case BaseType::Geography:
            return 240;
    }
    return 0;
}

// Xml counts as national with the N types, since its text is Unicode as well.
bool ColumnType::national() const {
    switch (base) {
        case BaseType::NChar:
        case BaseType::NVarChar:
        case BaseType::NText:
        case BaseType::Xml:
            return true;
        default:
            return false;
    }
}

bool ColumnType::allowsIdentity() const {
    switch (base) {
        case BaseType::TinyInt:
        case BaseType::SmallInt:
        case BaseType::Int:
        case BaseType::BigInt:
            return true;
        // Exact decimals can number rows only when they hold whole numbers: decimal(10,0)
        // qualifies and decimal(10,2) does not.
        case BaseType::Decimal:
        case BaseType::Numeric:
            return scale == 0;
        default:
            return false;
    }
}

namespace {

struct VariantPair {
    BaseType column;
    VariantBase variant;
};

// Read in both directions, by variantType and by VariantColumnType, so each side may appear once
// only. A base that is missing here, such as Text, Xml, Image or Timestamp, cannot be held in a
// sql_variant.
constexpr VariantPair VariantPairs[] = {
    {BaseType::Bit, VariantBase::Bit},
    {BaseType::TinyInt, VariantBase::TinyInt},
    {BaseType::SmallInt, VariantBase::SmallInt},
    {BaseType::Int, VariantBase::Int},
    {BaseType::BigInt, VariantBase::BigInt},
    {BaseType::Decimal, VariantBase::Decimal},
    {BaseType::Numeric, VariantBase::Numeric},
    {BaseType::Money, VariantBase::Money},
    {BaseType::SmallMoney, VariantBase::SmallMoney},
    {BaseType::Real, VariantBase::Real},
    {BaseType::Float, VariantBase::Float},
    {BaseType::Date, VariantBase::Date},
    {BaseType::Time, VariantBase::Time},
    {BaseType::DateTime, VariantBase::DateTime},
    {BaseType::SmallDateTime, VariantBase::SmallDateTime},
    {BaseType::DateTime2, VariantBase::DateTime2},
    {BaseType::DateTimeOffset, VariantBase::DateTimeOffset},
    {BaseType::Char, VariantBase::Char},
    {BaseType::VarChar, VariantBase::VarChar},
    {BaseType::NChar, VariantBase::NChar},
    {BaseType::NVarChar, VariantBase::NVarChar},
    {BaseType::Binary, VariantBase::Binary},
    {BaseType::VarBinary, VariantBase::VarBinary},
    {BaseType::UniqueIdentifier, VariantBase::UniqueIdentifier},
};

// Tells for which bases `length` is a size in characters or bytes, with 0 for max. For the others
// a 0 means something else, as in time(0), so a test for max has to ask this first.
bool HasLength(BaseType base) {
    switch (base) {
        case BaseType::Char:
        case BaseType::VarChar:
        case BaseType::NChar:
        case BaseType::NVarChar:
        case BaseType::Binary:
        case BaseType::VarBinary:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<VariantType> ColumnType::variantType() const {
    if (HasLength(base) && length == 0) {
        return std::nullopt;  // max types
    }
    for (const VariantPair& p : VariantPairs) {
        if (p.column == base) {
            VariantType v;
            v.base = p.variant;
            switch (base) {
                case BaseType::Decimal:
                case BaseType::Numeric:
                    v.precision = length;
                    v.scale = scale;
                    break;
                case BaseType::Time:
                case BaseType::DateTime2:
                case BaseType::DateTimeOffset:
                    // A variant keeps the fraction digits of time types in its scale, while
                    // ColumnType keeps them in length. VariantColumnType swaps them back.
                    v.scale = length;
                    break;
                default:
                    if (HasLength(base)) {
                        v.length = length;
                    }
                    break;
            }
            return v;
        }
    }
    return std::nullopt;
}

bool ColumnType::accepts(const SqlValue& value) const {
    if (base != BaseType::SqlVariant) {
        // An ordinary column must not receive a value that is marked with a variant base, even
        // when its form is right.
        return value.type == valueType() && !value.variant.known();
    }
    // The base is tested first, because VariantColumnType throws for one that is not in the table.
    // The value must then have the form that its own base type delivers.
    return value.variant.known() && value.type == VariantColumnType(value.variant).valueType();
}

// The inverse of variantType: it rebuilds the column type that a value inside a sql_variant would
// have on its own.
ColumnType VariantColumnType(const VariantType& type) {
    for (const VariantPair& p : VariantPairs) {
        if (p.variant == type.base) {
            ColumnType c;
            c.base = p.column;
            switch (c.base) {
                case BaseType::Decimal:
                case BaseType::Numeric:
                    c.length = type.precision;
                    c.scale = type.scale;
                    break;
                case BaseType::Money:
                    // A VariantType from variantType carries no precision or scale for money, so
                    // the fixed ones are restored here, the same as ParseColumnType sets.
                    c.length = 19;
                    c.scale = 4;
                    break;
                case BaseType::SmallMoney:
                    c.length = 10;
                    c.scale = 4;
                    break;
                case BaseType::Time:
                case BaseType::DateTime2:
                case BaseType::DateTimeOffset:
                    c.length = type.scale;
                    break;
                default:
                    if (HasLength(c.base)) {
                        c.length = type.length;
                    }
                    break;
            }
            return c;
        }
    }
    throw FixtureError("a variant value needs a base type");
}

// Marks a finished value with the base type it has inside a sql_variant. It does not check that
// the value fits `base`; that is left to the caller, or to `accepts`.
SqlValue VariantValue(const ColumnType& base, SqlValue value) {
    const auto variant = base.variantType();
    if (!variant) {
        throw FixtureError("a sql_variant cannot hold a value of type " + base.declaration());
    }
    value.variant = *variant;
    return value;
}

bool IsNumeric(const ColumnType& type) {
    // Bit counts as numeric, being delivered as an integer. A sql_variant column does not,
    // whatever its values hold, because its own form is text.
    const ValueType v = type.valueType();
    return v == ValueType::Integer || v == ValueType::Decimal || v == ValueType::Single ||
           v == ValueType::Double;
}

ColumnType ParseColumnType(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    const std::size_t open = trimmed.find('(');
    // Without a "(" the position is npos and substr takes the whole text. Blanks before the
    // parenthesis are allowed, as in "decimal (10, 2)".
    const std::string name = Lower(Trim(trimmed.substr(0, open)));
    std::vector<std::string> args;
    if (open != std::string_view::npos) {
        if (trimmed.back() != ')') {
            Bad("unknown column type", text);
        }
        // The length leaves out both parentheses. It cannot wrap: the last character is a ")" and
        // so comes after the "(".
        std::string_view inside = trimmed.substr(open + 1, trimmed.size() - open - 2);
        for (;;) {
            const std::size_t comma = inside.find(',');
            // Empty parentheses give one empty argument, not none. "int()" is therefore refused
            // like "int(4)", and "char()" fails when its length is read.
            args.push_back(Lower(Trim(inside.substr(0, comma))));
            if (comma == std::string_view::npos) {
                break;
            }
            inside.remove_prefix(comma + 1);
        }
    }
    const TypeName* found = nullptr;
    for (const TypeName& t : TypeNames) {
        if (name == t.name) {
            found = &t;
        }
    }
    if (!found) {
        Bad("unknown column type", text);
    }
    ColumnType type;
    type.base = found->base;
    auto number = [&](std::size_t i) {
        const auto n = ParseSmallNumber(args[i]);
        if (!n) {
            Bad("bad length, precision or scale in column type", text);
        }
        return *n;
    };
    auto noArguments = [&] {
        if (!args.empty()) {
            Bad("this column type takes no length", text);
        }
    };
    switch (type.base) {
        case BaseType::Char:
        case BaseType::VarChar:
        case BaseType::NChar:
        case BaseType::NVarChar:
        case BaseType::Binary:
        case BaseType::VarBinary: {
            const bool national = type.base == BaseType::NChar || type.base == BaseType::NVarChar;
            const bool variable = type.base == BaseType::VarChar ||
                                  type.base == BaseType::NVarChar ||
                                  type.base == BaseType::VarBinary;
            // Known by its name, as its base is the same as that of nvarchar. It takes no argument
            // and from here on is nvarchar(128).
            if (name == "sysname") {
                noArguments();
                type.length = 128;
            } else if (args.empty()) {
                // A bare "char" or "varchar" has length 1, as in a column declaration in SQL.
                type.length = 1;
            } else if (args.size() == 1 && args[0] == "max" && variable) {
                type.length = 0;
            } else if (args.size() == 1) {
                type.length = number(0);
                // 0 must be refused here, since it would otherwise be taken for max. National
                // types stop at 4000 because each unit takes two of the 8000 bytes.
                if (type.length < 1 || type.length > (national ? 4000 : 8000)) {
                    Bad("length out of range in column type", text);
                }
            } else {
                Bad("too many arguments in column type", text);
            }
            break;
        }
        case BaseType::Decimal:
        case BaseType::Numeric:
            type.length = 18;
            if (args.size() > 2) {
                Bad("too many arguments in column type", text);
            }
            if (!args.empty()) {
                type.length = number(0);
            }
            if (args.size() == 2) {
                type.scale = number(1);
            }
            // Checked once both numbers are known, as the scale is bounded by the precision:
            // decimal(5,5) is good and decimal(5,6) is not.
            if (type.length < 1 || type.length > 38 || type.scale < 0 || type.scale > type.length) {
                Bad("precision or scale out of range in column type", text);
            }
            break;
        case BaseType::Float:
            if (args.size() > 1) {
                Bad("too many arguments in column type", text);
            }
            if (args.size() == 1) {
                const int bits = number(0);
                if (bits < 1 || bits > 53) {
                    Bad("precision out of range in column type", text);
                }
                // The argument of float counts mantissa bits and only chooses between two types:
                // float(24) is real, float(25) is float. The number itself is not kept.
                if (bits <= 24) {
                    type.base = BaseType::Real;
                }
            }
            break;
        case BaseType::Time:
        case BaseType::DateTime2:
        case BaseType::DateTimeOffset:
            // Seven fraction digits is the default and also the most, a resolution of 100 ns.
            type.length = 7;
            if (args.size() > 1) {
                Bad("too many arguments in column type", text);
            }
            if (args.size() == 1) {
                type.length = number(0);
                if (type.length < 0 || type.length > 7) {
                    Bad("fraction digits out of range in column type", text);
                }
            }
            break;
        case BaseType::Money:
        case BaseType::SmallMoney:
            // Exact numbers of four decimal places: money is decimal(19,4), smallmoney
            // decimal(10,4).
            noArguments();
            type.length = type.base == BaseType::Money ? 19 : 10;
            type.scale = 4;
            break;
        default:
            noArguments();
            break;
    }
    return type;
}

// Turns fixture text into the value the column would deliver, following the type from
// ParseColumnType. Blanks are not trimmed, since they count in character data, so " 5" is no
// integer.
SqlValue ParseValue(const ColumnType& type, std::string_view text) {
    SqlValue v;
    switch (type.base) {
        case BaseType::Bit: {
            const std::string lower = Lower(text);
            if (lower == "true" || lower == "false") {
                v.setInteger(lower == "true" ? 1 : 0);
                return v;
            }
            return IntegerValue(type, text);
        }
        case BaseType::TinyInt:
        case BaseType::SmallInt:
        case BaseType::Int:
        case BaseType::BigInt:
            return IntegerValue(type, text);
        case BaseType::Decimal:
        case BaseType::Numeric:
        case BaseType::Money:
        case BaseType::SmallMoney:
            v.setText(ValueType::Decimal, DecimalText(type, text));
            return v;
        case BaseType::Real:
        case BaseType::Float: {
            std::string_view digits = text;
            if (!digits.empty() && digits.front() == '+') {
                digits.remove_prefix(1);
            }
            double d = 0;
            // from_chars also reads "inf" and "nan", which the finite test then refuses because
            // these columns cannot store them.
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
            if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
                !std::isfinite(d)) {
                Bad("not a finite floating number", text);
            }
            if (type.base == BaseType::Float) {
                v.setDouble(d);
                return v;
            }
            float f = 0;
            // The text is read again as a float, not narrowed from the double, so that it is
            // rounded only once. The syntax has been checked above; what is left is the range:
            // 1e39 fits a double but not a real.
            const auto single = std::from_chars(digits.data(), digits.data() + digits.size(), f);
            if (single.ec != std::errc() || !std::isfinite(f)) {
                Bad("out of the range of real", text);
            }
            v.setSingle(f);
            return v;
        }
        case BaseType::Char:
        case BaseType::VarChar:
        case BaseType::NChar:
        case BaseType::NVarChar: {
            const bool national = type.base == BaseType::NChar || type.base == BaseType::NVarChar;
            // National types are measured in UTF-16 units, so a character beyond U+FFFF takes two
            // places in nvarchar and one in varchar.
            const std::size_t length = TextLength(text, national);
            if (type.length != 0 && length > static_cast<std::size_t>(type.length)) {
                Bad("text longer than " + type.declaration(), text);
            }
            v.setText(ValueType::Text, text);
            if (type.base == BaseType::Char || type.base == BaseType::NChar) {
                // Fixed types arrive padded with blanks: "ab" in char(5) gets three. The length
                // check above keeps the subtraction from wrapping.
                v.text.append(static_cast<std::size_t>(type.length) - length, ' ');
            }
            return v;
        }
        case BaseType::Text:
        case BaseType::NText:
        case BaseType::Xml:
            v.setText(ValueType::Text, text);
            return v;
        case BaseType::SqlVariant: {
            // Text alone is national text of its own length, as N'...' would give it.
            ColumnType base;
            base.base = BaseType::NVarChar;
            // At least 1, because a length of 0 would mean max and a max type has no variant form.
            // Empty text thus becomes nvarchar(1).
            base.length = static_cast<int>(std::max<std::size_t>(TextLength(text, true), 1));
            if (base.length > 4000) {
                Bad("a variant holds at most 4000 characters of nvarchar", text);
            }
            // The inner call has an nvarchar base, so it goes one level deep. The result is then
            // marked with that base.
            return VariantValue(base, ParseValue(base, text));
        }
        case BaseType::DateTimeOffset:
            v.setText(ValueType::Text, DateTimeOffsetText(type, text));
            return v;
        case BaseType::Binary:
        case BaseType::VarBinary:
        case BaseType::Image:
        case BaseType::Timestamp:
        case BaseType::HierarchyId:
        case BaseType::Geometry:
        case BaseType::Geography: {
            std::string bytes = HexBytes(text);
            const std::size_t limit =
                type.base == BaseType::Timestamp ? 8
                : type.base == BaseType::Binary || type.base == BaseType::VarBinary
                    ? static_cast<std::size_t>(type.length)
                    : 0;
            // A limit of 0 means none: varbinary(max), image and the CLR types take any number of
            // bytes.
            if (limit != 0 && bytes.size() > limit) {
                Bad("binary value longer than " + type.declaration(), text);
            }
            if (type.base == BaseType::Binary || type.base == BaseType::Timestamp) {
                // Fixed-size types are filled with zero bytes at the end: 0x1A in binary(4)
                // becomes 1A 00 00 00.
                bytes.resize(limit, '\0');
            }
            v.setText(ValueType::Bytes, bytes);
            return v;
        }
        case BaseType::UniqueIdentifier:
            v.type = ValueType::Guid;
            v.guid = GuidValue(text);
            return v;
        case BaseType::Date: {
            std::size_t pos = 0;
            // ReadDate stops after the day, so a time behind it has to be refused here.
            if (!ReadDate(text, pos, v.timestamp.date) || pos != text.size()) {
                Bad("not a date (YYYY-MM-DD)", text);
            }
            v.type = ValueType::Date;
            return v;
        }
        case BaseType::Time: {
            std::size_t pos = 0;
            std::string fraction;
            if (!ReadTime(text, pos, v.timestamp.time, fraction) || pos != text.size()) {
                Bad("not a time (hh:mm:ss.fffffff)", text);
            }
            const auto nanos = FractionNanos(fraction, type.length);
            if (!nanos) {
                Bad("more fraction digits than " + type.declaration() + " keeps", text);
            }
            // ReadTime leaves the fraction as digits, and only now is it known that the type can
            // keep them all.
            v.timestamp.time.nanosecond = *nanos;
            v.type = ValueType::Time;
            return v;
        }
        case BaseType::DateTime:
        case BaseType::SmallDateTime:
        case BaseType::DateTime2:
            return TimestampValue(type, text);
    }
    // Reached only by a base that has no case above. Bad does not return, so no value is needed
    // here.
    Bad("unsupported column type", type.declaration());
}

}  // namespace ds
