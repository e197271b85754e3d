/*
 * Quotes, splits, measures and compares text, mostly names of tables. Comparison has three tiers:
 * ASCII pairs take a short path, valid UTF-8 is compared after case folding, and a pair with any
 * malformed text is compared by bytes. SameTableName and TableNameKey both drop trailing blanks
 * before they fold, which keeps a lookup by key in step with the comparison. The two list searches
 * share one scan and differ only in the comparison they hand to it.
 */
#include "TextHelpers.h"

#include "AsciiText.h"
#include "CaseFolding.h"
#include "Gb18030.h"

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
            // The rest after the last separator is a piece even when empty: "a,b," gives "a", "b"
            // and "".
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

void AppendHexLiteral(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // The string grows once and is then filled through a pointer. The bytes 1A FF add 2 + 4
    // characters, "0x1AFF"; no bytes add just "0x".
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
    // One malformed side is enough for the byte comparison. Folding would read each bad byte as
    // U+FFFD and so make different names look equal.
    if (!IsValidUtf8(a) || !IsValidUtf8(b)) {
        return a == b;
    }
    return CompareIgnoringCase(a, b) == 0;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte (RFC 3629).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so
        // neither is a lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The narrowed second byte bars what the length alone lets through: below E0 A0 lie
            // overlong forms, above ED 9F the surrogates, below F0 90 overlong forms again, and
            // above F4 8F values past U+10FFFF.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // The subtraction cannot wrap, since `i` is below the size here; a sequence cut off by the
        // end is malformed.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::optional<std::string> LegacyListEntryText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) {
        return std::nullopt;
    }
    return Gb18030ToUtf8(bytes);
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
    // Only spaces go; a trailing tab remains part of the name.
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return name;
}

std::string TableNameKey(std::string_view name) {
    name = WithoutTrailingBlanks(name);
    // Both branches must agree where a non-ASCII character folds to ASCII: the Kelvin sign folds
    // to "k" and so shares the key of a plain "K". Different malformed names may share a key, as
    // their bad bytes become U+FFFD.
    if (IsAscii(name)) {
        std::string key(name);
        for (char& c : key) {
            c = AsciiLower(c);
        }
        return key;
    }
    return CaseFolded(name);
}

bool SameTableName(std::string_view a, std::string_view b) {
    return SameText(WithoutTrailingBlanks(a), WithoutTrailingBlanks(b));
}

namespace {

template <typename Same>
std::optional<std::size_t> FindLine(const std::vector<std::string>& lines, std::string_view name,
                                    Same same) {
    // A linear scan, so of several equal lines the lowest index is returned.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (same(lines[i], name)) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> FindText(const std::vector<std::string>& lines, std::string_view name) {
    return FindLine(lines, name, SameText);
}

std::optional<std::size_t> FindTableName(const std::vector<std::string>& lines,
                                         std::string_view name) {
    return FindLine(lines, name, SameTableName);
}

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) are skipped, so each character counts once at its lead
        // byte. Leads from F0 up begin characters that need a surrogate pair and count two.
        if ((u & 0xC0) != 0x80) {
            units += u >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

}  // namespace ds
