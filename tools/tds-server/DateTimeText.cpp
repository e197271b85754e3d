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

}  // namespace ds::tds
