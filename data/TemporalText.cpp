#include "TemporalText.h"

#include "ValueText.h"

namespace ds {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool TwoDigits(std::string_view text, std::size_t at, int& value) {
    if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) {
        return false;
    }
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// From one to `most` digits at `at`; moves `at` past them.
bool Digits(std::string_view text, std::size_t& at, std::size_t most, int& value) {
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && at - start < most && IsDigit(text[at])) {
        value = value * 10 + (text[at++] - '0');
    }
    return at != start && (at == text.size() || !IsDigit(text[at]));
}

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// The date at the start of `text`; `at` ends after it.
bool ReadDate(std::string_view text, std::size_t& at, SqlDate& date) {
    SqlDate read;
    if (!Digits(text, at, 4, read.year) || at >= text.size() || text[at++] != '-' ||
        !Digits(text, at, 2, read.month) || at >= text.size() || text[at++] != '-' ||
        !Digits(text, at, 2, read.day)) {
        return false;
    }
    if (read.year < 1 || read.month < 1 || read.month > 12 || read.day < 1 ||
        read.day > DaysInMonth(read.year, read.month)) {
        return false;
    }
    date = read;
    return true;
}

// The time at `at`, up to the end of `text` or to the first blank, "+", "-" or "Z" after it.
bool ReadTime(std::string_view text, std::size_t& at, SqlTime& time) {
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '+' && text[end] != '-' &&
           text[end] != 'Z') {
        ++end;
    }
    if (!ParseTimeText(text.substr(at, end - at), time)) {
        return false;
    }
    at = end;
    return true;
}

bool ReadTimestamp(std::string_view text, std::size_t& at, SqlTimestamp& timestamp) {
    SqlTimestamp read;
    if (!ReadDate(text, at, read.date) || at >= text.size() ||
        (text[at] != ' ' && text[at] != 'T')) {
        return false;
    }
    ++at;
    if (!ReadTime(text, at, read.time)) {
        return false;
    }
    timestamp = read;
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
            if (!IsDigit(c)) {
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

bool ParseDateText(std::string_view text, SqlDate& date) {
    std::size_t at = 0;
    SqlDate read;
    if (!ReadDate(text, at, read) || at != text.size()) {
        return false;
    }
    date = read;
    return true;
}

bool ParseTimestampText(std::string_view text, SqlTimestamp& timestamp) {
    std::size_t at = 0;
    SqlTimestamp read;
    if (!ReadTimestamp(text, at, read) || at != text.size()) {
        return false;
    }
    timestamp = read;
    return true;
}

bool ParseTimestampOffsetText(std::string_view text, SqlTimestampOffset& value) {
    std::size_t at = 0;
    SqlTimestampOffset read;
    if (!ReadTimestamp(text, at, read.local)) {
        return false;
    }
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    if (at + 1 == text.size() && text[at] == 'Z') {
        value = read;
        return true;
    }
    int hours = 0;
    int minutes = 0;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-') ||
        !TwoDigits(text, at + 1, hours) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !TwoDigits(text, at + 4, minutes) || at + 6 != text.size() || minutes > 59 ||
        hours * 60 + minutes > 14 * 60) {
        return false;
    }
    read.offsetMinutes = (text[at] == '-' ? -1 : 1) * (hours * 60 + minutes);
    value = read;
    return true;
}

void AppendTimestampOffset(std::string& out, const SqlTimestampOffset& value) {
    AppendDate(out, value.local.date);
    out.push_back('T');
    AppendTime(out, value.local.time);
    const int offset = value.offsetMinutes < 0 ? -value.offsetMinutes : value.offsetMinutes;
    const char text[] = {
        value.offsetMinutes < 0 ? '-' : '+',       static_cast<char>('0' + offset / 600),
        static_cast<char>('0' + offset / 60 % 10), ':',
        static_cast<char>('0' + offset % 60 / 10), static_cast<char>('0' + offset % 10)};
    out.append(text, sizeof text);
}

}  // namespace ds
