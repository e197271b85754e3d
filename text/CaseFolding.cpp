#include "CaseFolding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace ds {

namespace {

struct Folding {
    char32_t from;
    char32_t to;
};

constexpr Folding Foldings[] = {
#include "CaseFoldingTable.inc"
};

constexpr char32_t Replacement = 0xFFFD;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A text is read as a UTF-8 reader reads a whole text: a byte-order mark at its very start is no
// character of it.
std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.starts_with(ByteOrderMark) ? text.substr(ByteOrderMark.size()) : text;
}

// The next character of `text` from `at`, which it moves past the character. A byte that does
// not begin a well-formed sequence (RFC 3629) reads as U+FFFD and is passed alone, so that the
// next byte is read afresh.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++at;
        return Replacement;
    }
    if (text.size() - at < length) {
        ++at;
        return Replacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
            ++at;
            return Replacement;
        }
        value = (value << 6) | (c & 0x3F);
    }
    at += length;
    return value;
}

// Reads a UTF-8 text as folded UTF-16 code units, one at a time.
class FoldedUnits {
public:
    explicit FoldedUnits(std::string_view text) : text_(WithoutByteOrderMark(text)) {}

    // The next folded unit, or false at the end of the text.
    bool next(char16_t& unit) {
        if (pendingLow_ != 0) {
            unit = pendingLow_;
            pendingLow_ = 0;
            return true;
        }
        if (at_ >= text_.size()) {
            return false;
        }
        const char32_t c = NextCharacter(text_, at_);
        if (c < 0x10000) {
            unit = static_cast<char16_t>(FoldCase(c));
            return true;
        }
        // The high surrogate stands as it is; the low one for the folded character's.
        const char32_t folded = FoldCase(c);
        unit = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        pendingLow_ = static_cast<char16_t>(0xDC00 + ((folded - 0x10000) & 0x3FF));
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    char16_t pendingLow_ = 0;
};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

char32_t FoldCase(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    }
    const auto found = std::lower_bound(std::begin(Foldings), std::end(Foldings), c,
                                        [](const Folding& f, char32_t v) { return f.from < v; });
    return found != std::end(Foldings) && found->from == c ? found->to : c;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    FoldedUnits left(a);
    FoldedUnits right(b);
    for (;;) {
        char16_t l = 0;
        char16_t r = 0;
        const bool hasLeft = left.next(l);
        const bool hasRight = right.next(r);
        if (!hasLeft || !hasRight) {
            return hasLeft ? 1 : (hasRight ? -1 : 0);
        }
        if (l != r) {
            return static_cast<int>(l) - static_cast<int>(r);
        }
    }
}

std::string CaseFolded(std::string_view text) {
    text = WithoutByteOrderMark(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        AppendUtf8(out, FoldCase(NextCharacter(text, at)));
    }
    return out;
}

}  // namespace ds
