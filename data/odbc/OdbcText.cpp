#include "OdbcText.h"

#include <cstdint>
#include <cstring>

#include <algorithm>

#include "DatabaseError.h"

namespace ds {

namespace {

[[noreturn]] void RefuseUtf8() {
    throw DatabaseError("Text is not valid UTF-8 and cannot be sent to the database");
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

void AppendUtf16(std::u16string& out, std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            out.push_back(static_cast<char16_t>(lead));
            ++p;
            continue;
        }
        std::size_t length;
        char32_t c;
        char32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            RefuseUtf8();
        }
        if (static_cast<std::size_t>(end - p) < length) {
            RefuseUtf8();
        }
        for (std::size_t i = 1; i < length; ++i) {
            if (!IsContinuation(p[i])) {
                RefuseUtf8();
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            RefuseUtf8();
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        p += length;
    }
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    AppendUtf16(out, utf8);
    return out;
}

void AppendUtf8(std::string& out, const char16_t* text, std::size_t size, Utf16Errors errors) {
    // Each unit gives at most three bytes (a surrogate pair, two units, gives four): write into
    // room for the worst case, then cut to what was written.
    const std::size_t start = out.size();
    out.resize(start + 3 * size);
    char* p = out.data() + start;
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, the common case, eight units at a time.
        while (i + 8 <= size) {
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            std::memcpy(&low, text + i, sizeof low);
            std::memcpy(&high, text + i + 4, sizeof high);
            if (((low | high) & 0xFF80FF80FF80FF80ull) != 0) {
                break;
            }
            for (std::size_t k = 0; k < 8; ++k) {
                p[k] = static_cast<char>(text[i + k]);
            }
            p += 8;
            i += 8;
        }
        if (i == size) {
            break;
        }
        const char32_t unit = text[i];
        if (unit < 0x80) {
            *p++ = static_cast<char>(unit);
            ++i;
            continue;
        }
        char32_t c = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i += 2;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (errors == Utf16Errors::Refuse) {
                out.resize(start);
                throw DatabaseError(
                    "The database returned text holding an unpaired UTF-16 surrogate, which "
                    "cannot be represented in UTF-8");
            }
            c = 0xFFFD;
            ++i;
        } else {
            ++i;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string ToUtf8(std::u16string_view text, Utf16Errors errors) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8(out, text.data(), text.size(), errors);
    return out;
}

std::string ReturnedText(std::u16string_view buffer, long reportedLength) {
    std::size_t length = reportedLength < 0 ? 0 : static_cast<std::size_t>(reportedLength);
    length = std::min(length, buffer.size());
    length = std::min(length, buffer.find(u'\0'));
    return ToUtf8(buffer.substr(0, length));
}

}  // namespace ds
