#include "TextHelpers.h"

#include <QString>

#include "AsciiText.h"

namespace ds {

std::string QuoteName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('[');
    for (char c : name) {
        out.push_back(c);
        if (c == ']') {
            out.push_back(']');
        }
    }
    out.push_back(']');
    return out;
}

std::vector<std::string> SplitString(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

void AppendHexLiteral(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    out.resize(at + 2 + 2 * bytes.size());
    char* p = out.data() + at;
    *p++ = '0';
    *p++ = 'x';
    for (unsigned char b : bytes) {
        *p++ = digits[b >> 4];
        *p++ = digits[b & 0x0F];
    }
}

std::string ToHexLiteral(std::string_view bytes) {
    std::string out;
    AppendHexLiteral(out, bytes);
    return out;
}

namespace {

bool IsAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        return SameAscii(a, b);
    }
    const QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    const QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    return qa.compare(qb, Qt::CaseInsensitive) == 0;
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return name;
}

bool SameTableName(std::string_view a, std::string_view b) {
    return SameText(WithoutTrailingBlanks(a), WithoutTrailingBlanks(b));
}

std::optional<std::size_t> FindText(const std::vector<std::string>& lines, std::string_view name) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (SameText(lines[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace ds
