#include "ValueText.h"

#include <charconv>

namespace ds {

namespace {

void AppendDigits(std::string& out, unsigned value, int width) {
    char buffer[10];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(hex[(value >> shift) & 0xF]);
    }
}

template <typename T>
void AppendChars(std::string& out, T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void AppendDate(std::string& out, const SqlDate& date) {
    int year = date.year;
    if (year < 0) {
        out.push_back('-');
        year = -year;
    }
    AppendDigits(out, static_cast<unsigned>(year), 4);
    out.push_back('-');
    AppendDigits(out, static_cast<unsigned>(date.month), 2);
    out.push_back('-');
    AppendDigits(out, static_cast<unsigned>(date.day), 2);
}

void AppendTime(std::string& out, const SqlTime& time) {
    AppendDigits(out, static_cast<unsigned>(time.hour), 2);
    out.push_back(':');
    AppendDigits(out, static_cast<unsigned>(time.minute), 2);
    out.push_back(':');
    AppendDigits(out, static_cast<unsigned>(time.second), 2);
    if (time.nanosecond != 0) {
        char fraction[9];
        unsigned n = time.nanosecond % 1000000000u;
        for (int i = 8; i >= 0; --i) {
            fraction[i] = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        int length = 9;
        while (length > 0 && fraction[length - 1] == '0') {
            --length;
        }
        out.push_back('.');
        out.append(fraction, static_cast<std::size_t>(length));
    }
}

void AppendGuid(std::string& out, const SqlGuid& guid) {
    out.push_back('{');
    AppendHex(out, guid.data1, 8);
    out.push_back('-');
    AppendHex(out, guid.data2, 4);
    out.push_back('-');
    AppendHex(out, guid.data3, 4);
    out.push_back('-');
    AppendHex(out, guid.data4[0], 2);
    AppendHex(out, guid.data4[1], 2);
    out.push_back('-');
    for (int i = 2; i < 8; ++i) {
        AppendHex(out, guid.data4[static_cast<std::size_t>(i)], 2);
    }
    out.push_back('}');
}

void AppendShortest(std::string& out, double value) {
    AppendChars(out, value);
}
void AppendShortest(std::string& out, float value) {
    AppendChars(out, value);
}

bool AppendNormalizedDecimal(std::string& out, std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    std::string_view integerPart = text.substr(intStart, i - intStart);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        fraction = text.substr(fracStart, i - fracStart);
    }
    if (i != text.size() || (integerPart.empty() && fraction.empty())) {
        return false;
    }
    while (integerPart.size() > 1 && integerPart.front() == '0') {
        integerPart.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    const bool zero = (integerPart.empty() || integerPart == "0") && fraction.empty();
    if (negative && !zero) {
        out.push_back('-');
    }
    if (integerPart.empty()) {
        out.push_back('0');
    } else {
        out.append(integerPart);
    }
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    return true;
}

}  // namespace ds
