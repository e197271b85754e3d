/*
 * Turns engine dates, times, GUIDs and numbers into text appended to the caller's string, and
 * reads GUIDs and hexadecimal digits back. The date and time writers fill a small stack buffer
 * through a pointer that the digit helpers return advanced, then append it in one go. Decimal text
 * is handled as characters throughout, so no digit is lost to binary floating point. Nothing here
 * keeps state between calls.
 */
#include "ValueText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace ds {

namespace {

// "00" to "99", two characters each.
constexpr std::array<char, 200> TwoDigitTable = [] {
    // Built at compile time. The tens digit of i sits at 2 * i and the units digit after it, so 47
    // puts '4' at 94 and '7' at 95.
    std::array<char, 200> table{};
    for (int i = 0; i < 100; ++i) {
        table[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        table[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

// The last two decimal digits of `value`.
char* PutTwoDigits(char* p, unsigned value) {
    // The remainder keeps the index within the table and lets callers pass a number with higher
    // digits still on it: 2024 gives 24, index 48.
    const std::size_t at = 2 * (value % 100);
    p[0] = TwoDigitTable[at];
    p[1] = TwoDigitTable[at + 1];
    return p + 2;
}

// The last four decimal digits of `value`.
char* PutFourDigits(char* p, unsigned value) {
    value %= 10000;
    PutTwoDigits(p, value / 100);
    return PutTwoDigits(p + 2, value);
}

// Writes exactly `digits` characters from the highest nibble down, padding with zeros and dropping
// higher bits. With 4 digits the shift runs 12, 8, 4, 0, so 0x1A becomes "001A".
void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(hex[(value >> shift) & 0xF]);
    }
}

// Instantiated per type so that a float is not widened first: 0.1f gives "0.1", where its double
// value would need many more digits. The longest double form takes 24 characters, well within the
// buffer.
template <typename T>
void AppendChars(std::string& out, T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void AppendDate(std::string& out, const SqlDate& date) {
    // Room for a sign, four year digits, two dashes and two digits each for month and day: 1 + 4 +
    // 2 + 4 = 11.
    char buffer[11];
    char* p = buffer;
    int year = date.year;
    if (year < 0) {
        *p++ = '-';
        // The sign is already written, so only the magnitude goes to the unsigned digit helper;
        // year -44 becomes "-0044".
        year = -year;
    }
    p = PutFourDigits(p, static_cast<unsigned>(year));
    *p++ = '-';
    p = PutTwoDigits(p, static_cast<unsigned>(date.month));
    *p++ = '-';
    p = PutTwoDigits(p, static_cast<unsigned>(date.day));
    out.append(buffer, p);
}

void AppendTime(std::string& out, const SqlTime& time) {
    // Eight characters for the clock, one for the point and nine fraction digits make 18.
    char buffer[18];
    char* p = PutTwoDigits(buffer, static_cast<unsigned>(time.hour));
    *p++ = ':';
    p = PutTwoDigits(p, static_cast<unsigned>(time.minute));
    *p++ = ':';
    p = PutTwoDigits(p, static_cast<unsigned>(time.second));
    if (time.nanosecond != 0) {
        *p++ = '.';
        // Nine digits are written as 1 + 4 + 4. For 120000000 these are "1", "2000" and "0000",
        // which the loop below trims to "12".
        const unsigned n = time.nanosecond % 1000000000u;
        char* const fraction = p;
        *p++ = static_cast<char>('0' + n / 100000000u);
        p = PutFourDigits(p, n / 10000u);
        p = PutFourDigits(p, n);
        while (p != fraction && p[-1] == '0') {
            --p;
        }
    }
    out.append(buffer, p);
}

void AppendGuid(std::string& out, const SqlGuid& guid) {
    out.push_back('{');
    AppendHex(out, guid.data1, 8);
    out.push_back('-');
    AppendHex(out, guid.data2, 4);
    out.push_back('-');
    AppendHex(out, guid.data3, 4);
    out.push_back('-');
    // The first two bytes of data4 form the fourth group and the other six the last one.
    AppendHex(out, guid.data4[0], 2);
    AppendHex(out, guid.data4[1], 2);
    out.push_back('-');
    for (int i = 2; i < 8; ++i) {
        AppendHex(out, guid.data4[static_cast<std::size_t>(i)], 2);
    }
    out.push_back('}');
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<SqlGuid> ParseGuid(std::string_view text) {
    // Braces are removed only as a pair; a single brace leaves a length other than 36 and is
    // refused below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Four fixed dash places leave 32 digits in 36 characters, so `count` / 2 never goes past
        // the sixteenth byte.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            continue;
        }
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        // The first digit of a pair moves up when the second arrives: "A3" gives 0x0A, then 0xA3.
        bytes[count / 2] = static_cast<std::uint8_t>(bytes[count / 2] << 4 | digit);
        ++count;
    }
    SqlGuid guid;
    // The text shows the first three fields with the highest byte first; shifts build their
    // numbers the same way on any host byte order.
    guid.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                 (std::uint32_t{bytes[2]} << 8) | bytes[3];
    guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::copy(bytes.begin() + 8, bytes.end(), guid.data4.begin());
    return guid;
}

void AppendShortest(std::string& out, double value) {
    AppendChars(out, value);
}
void AppendShortest(std::string& out, float value) {
    AppendChars(out, value);
}

// Scans the text once, narrows the integer and fraction ranges, then writes. `out` is untouched
// when the result is false. `text` must not point into `out`, which may be reallocated before the
// digits are copied.
bool AppendNormalizedDecimal(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    const char* integerStart = p;
    while (p != end && IsDigit(*p)) {
        ++p;
    }
    const char* const integerEnd = p;
    const char* fractionStart = p;
    const char* fractionEnd = p;
    if (p != end && *p == '.') {
        fractionStart = ++p;
        while (p != end && IsDigit(*p)) {
            ++p;
        }
        fractionEnd = p;
    }
    // Refuses leftovers such as an exponent or a second point, and text without a digit, such as
    // "-" or ".". "5." and ".5" both pass.
    if (p != end || (integerStart == integerEnd && fractionStart == fractionEnd)) {
        return false;
    }
    // Stops at one digit, so "000" becomes "0" and "007" becomes "7".
    while (integerEnd - integerStart > 1 && *integerStart == '0') {
        ++integerStart;
    }
    while (fractionEnd != fractionStart && fractionEnd[-1] == '0') {
        --fractionEnd;
    }
    const bool integerZero =
        integerStart == integerEnd || (integerEnd - integerStart == 1 && *integerStart == '0');
    const bool hasFraction = fractionEnd != fractionStart;
    // Evaluated after trimming, so "-0.00" counts as zero and loses its sign while "-0.5" keeps
    // it.
    const bool sign = negative && !(integerZero && !hasFraction);

    // One write of the whole number: sign, integer digits (or "0"), point and fraction.
    const auto integerLength = static_cast<std::size_t>(integerEnd - integerStart);
    const auto fractionLength = static_cast<std::size_t>(fractionEnd - fractionStart);
    const std::size_t at = out.size();
    // For "-.5" this adds 1 + 1 + 2 characters, for "-0.5". The write pointer is taken afterwards
    // because resizing may move the string.
    out.resize(at + (sign ? 1 : 0) + (integerLength == 0 ? 1 : integerLength) +
               (hasFraction ? 1 + fractionLength : 0));
    char* q = out.data() + at;
    if (sign) {
        *q++ = '-';
    }
    if (integerLength == 0) {
        *q++ = '0';
    } else {
        q = std::copy(integerStart, integerEnd, q);
    }
    if (hasFraction) {
        *q++ = '.';
        std::copy(fractionStart, fractionEnd, q);
    }
    return true;
}

}  // namespace ds
