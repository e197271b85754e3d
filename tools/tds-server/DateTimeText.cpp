#include "DateTimeText.h"

namespace ds::tds {

namespace {

// Reads exactly `count` digits.
bool Digits(std::string_view& s, int count, int& value) {
    if (s.size() < static_cast<std::size_t>(count)) {
        return false;
    }
    value = 0;
    for (int i = 0; i < count; ++i) {
        char c = s[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    s.remove_prefix(static_cast<std::size_t>(count));
    return true;
}

bool Take(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

bool ReadDate(std::string_view& s, SqlDate& d) {
    return Digits(s, 4, d.year) && Take(s, '-') && Digits(s, 2, d.month) && Take(s, '-') &&
           Digits(s, 2, d.day);
}

bool ReadTime(std::string_view& s, SqlTime& t) {
    if (!(Digits(s, 2, t.hour) && Take(s, ':') && Digits(s, 2, t.minute))) {
        return false;
    }
    t.second = 0;
    t.nanosecond = 0;
    if (!Take(s, ':')) {
        return true;
    }
    if (!Digits(s, 2, t.second)) {
        return false;
    }
    if (Take(s, '.')) {
        int digits = 0;
        std::uint32_t ns = 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            if (++digits > 9) {
                return false;
            }
            ns = ns * 10 + static_cast<std::uint32_t>(s.front() - '0');
            s.remove_prefix(1);
        }
        if (digits == 0) {
            return false;
        }
        for (int i = digits; i < 9; ++i) {
            ns *= 10;
        }
        t.nanosecond = ns;
    }
    return true;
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

}  // namespace

std::optional<DateTimeText> ParseDateTimeText(std::string_view s) {
    DateTimeText out;
    bool hasDate = s.size() >= 10 && s[4] == '-';
    if (hasDate) {
        if (!ReadDate(s, out.timestamp.date)) {
            return std::nullopt;
        }
        if (s.empty()) {
            return out;
        }
        if (!Take(s, ' ') && !Take(s, 'T')) {
            return std::nullopt;
        }
    }
    if (!ReadTime(s, out.timestamp.time)) {
        return std::nullopt;
    }
    Take(s, ' ');
    if (s.empty()) {
        return out;
    }
    if (s == "Z") {
        out.offsetMinutes = 0;
        return out;
    }
    bool negative = s.front() == '-';
    if (!Take(s, '+') && !Take(s, '-')) {
        return std::nullopt;
    }
    int hours = 0;
    int minutes = 0;
    if (!(Digits(s, 2, hours) && Take(s, ':') && Digits(s, 2, minutes)) || !s.empty()) {
        return std::nullopt;
    }
    out.offsetMinutes = (negative ? -1 : 1) * (hours * 60 + minutes);
    return out;
}

std::optional<SqlGuid> ParseGuidText(std::string_view s) {
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') {
        s = s.substr(1, 36);
    }
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') {
        return std::nullopt;
    }
    std::uint8_t bytes[16];
    std::size_t k = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '-') {
            continue;
        }
        int hi = HexDigit(s[i]);
        int lo = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes[k++] = static_cast<std::uint8_t>(hi * 16 + lo);
        ++i;
    }
    SqlGuid g;
    g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) {
        g.data4[static_cast<std::size_t>(i)] = bytes[8 + i];
    }
    return g;
}

}  // namespace ds::tds
