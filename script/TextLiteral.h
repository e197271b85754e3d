// Text values as the insert script writes them, so that every client and every line-end
// conversion leaves them as they were exported. A literal holds no raw control character: CR, LF,
// NUL and the other C0 controls but TAB are written as joins of the text around them and
// NCHAR(n) (CHAR(n) outside national text), N'a'+NCHAR(13)+NCHAR(10)+N'b'. So every statement
// is one line of the script, no line of a value can read as GO or a client command, and neither
// go-sqlcmd (which joins the lines of a batch with its own line end) nor git, an editor or a file
// transfer that converts line ends changes a value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ds {

// What LiteralTextMarks finds in a text.
inline constexpr unsigned kHoldsQuote = 1;
inline constexpr unsigned kHoldsControl = 2;   // a C0 control other than TAB
inline constexpr unsigned kHoldsNonAscii = 4;  // a byte of 0x80 or above

// The marks of what `text` holds; 0 when it goes into a quoted literal as it is. Sixteen or
// eight bytes at a time without a branch per block, since it runs on every text value of an
// export; the last block overlaps the one before it instead of going byte by byte.
inline unsigned LiteralTextMarks(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i quote = _mm_set1_epi8('\'');
        const __m128i tab = _mm_set1_epi8('\t');
        const __m128i highestControl = _mm_set1_epi8(0x1F);
        __m128i quotes = _mm_setzero_si128();
        __m128i controls = _mm_setzero_si128();
        __m128i high = _mm_setzero_si128();
        const auto scan = [&](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(v, quote));
            // min(v, 0x1F) == v where the byte is 0x1F or less; a tab does not count.
            const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, highestControl), v);
            controls = _mm_or_si128(controls, _mm_andnot_si128(_mm_cmpeq_epi8(v, tab), low));
            high = _mm_or_si128(high, v);
        };
        for (std::size_t i = 0; i + 16 <= n; i += 16) {
            scan(p + i);
        }
        scan(p + n - 16);
        return (_mm_movemask_epi8(quotes) != 0 ? kHoldsQuote : 0) |
               (_mm_movemask_epi8(controls) != 0 ? kHoldsControl : 0) |
               (_mm_movemask_epi8(high) != 0 ? kHoldsNonAscii : 0);
    }
#endif
    const auto byteMarks = [](const char* at, std::size_t count) {
        unsigned marks = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(at[i]);
            marks |= c == '\'' ? kHoldsQuote : 0;
            marks |= c < 0x20 && c != '\t' ? kHoldsControl : 0;
            marks |= c >= 0x80 ? kHoldsNonAscii : 0;
        }
        return marks;
    };
    if (n >= 8) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        std::uint64_t quotes = 0;
        std::uint64_t high = 0;
        unsigned marks = 0;
        const auto scan = [&](const char* at) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            // A quote is a zero byte of word XOR eight quotes; a byte below 0x20 turns its high
            // bit on in (word - 0x20 in every byte) where it was off. A block with such a byte
            // is looked at byte by byte, since a tab is one and does not count.
            const std::uint64_t q = word ^ (kOnes * '\'');
            quotes |= (q - kOnes) & ~q;
            if (((word - kOnes * 0x20) & ~word & kHighBits) != 0) {
                marks |= byteMarks(at, sizeof word) & kHoldsControl;
            }
            high |= word;
        };
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            scan(p + i);
        }
        scan(p + n - 8);
        return marks | ((quotes & kHighBits) != 0 ? kHoldsQuote : 0) |
               ((high & kHighBits) != 0 ? kHoldsNonAscii : 0);
    }
    return byteMarks(p, n);
}

// Appends the literal of `text`, with every "'" written twice: N'...' when `national` or when the
// text holds a character outside ASCII (so that the server converts it straight to the column's
// collation, not first through the database's default code page), else '...'. A text with
// control characters is a join: the runs of other characters as literals, each control as
// NCHAR(n) or CHAR(n), three or more of one control (or of CR LF) in a row as
// REPLICATE(NCHAR(n),count). SQL Server cuts a join of strings that are not max at 8,000 bytes
// (4,000 characters of national text), so where the value is longer the join's first part is
// CAST(... AS nvarchar(max)) or varchar(max). With `severalRows` the literal stands in a VALUES
// list of several rows, whose column takes the type of highest precedence of its rows, as for
// UNION ALL: there a varchar longer than 4,000 bytes would be cut when another row's N'...' makes
// the column nvarchar, so such a text is typed varchar(max) (a plain literal as
// CAST('...' AS varchar(max))). Text without control characters keeps its plain literal.
void AppendTextLiteral(std::string& out, std::string_view text, bool national, bool severalRows);

}  // namespace ds
