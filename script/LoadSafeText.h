// The text of a quoted literal that holds a line break, written so that the server and the
// line-based script clients read back the very value. SQL Server removes a backslash followed by
// LF or CR LF inside a string constant (line continuation), and sqlcmd and SSMS take a script line
// that is a batch separator or one of their commands (GO, :r, !!, EXIT ...) as theirs even inside a
// string. Both are undone by inserting continuations of our own, backslash + CR LF, which the
// server removes: the literal stays one constant, and the value keeps its type and length.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ds {

// True when `text` holds a CR or an LF, the only values that need the form below.
bool HoldsLineBreak(std::string_view text);

// What LiteralTextMarks finds in a text.
inline constexpr unsigned kHoldsQuote = 1;
inline constexpr unsigned kHoldsLowByte = 2;  // a byte below 0x0E, among them CR and LF

// kHoldsQuote | kHoldsLowByte as `text` holds them; 0 when it goes into a quoted literal as it
// is. Sixteen or eight bytes at a time without a branch per block, since it runs on every text
// value of an export; the last block overlaps the one before it instead of going byte by byte.
inline unsigned LiteralTextMarks(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i quote = _mm_set1_epi8('\'');
        const __m128i highestLow = _mm_set1_epi8(0x0D);
        __m128i quotes = _mm_setzero_si128();
        __m128i lows = _mm_setzero_si128();
        const auto scan = [&](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            quotes = _mm_or_si128(quotes, _mm_cmpeq_epi8(v, quote));
            // min(v, 0x0D) == v where the byte is 0x0D or less.
            lows = _mm_or_si128(lows, _mm_cmpeq_epi8(_mm_min_epu8(v, highestLow), v));
        };
        for (std::size_t i = 0; i + 16 <= n; i += 16) {
            scan(p + i);
        }
        scan(p + n - 16);
        return (_mm_movemask_epi8(quotes) != 0 ? kHoldsQuote : 0) |
               (_mm_movemask_epi8(lows) != 0 ? kHoldsLowByte : 0);
    }
#endif
    if (n >= 8) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        std::uint64_t quotes = 0;
        std::uint64_t lows = 0;
        const auto scan = [&](const char* at) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            // A byte below 0x0E turns its high bit on in (word - 0x0E in every byte) where it was
            // off; a quote is a zero byte of word XOR eight quotes.
            const std::uint64_t q = word ^ (kOnes * '\'');
            quotes |= (q - kOnes) & ~q;
            lows |= (word - kOnes * 0x0E) & ~word;
        };
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            scan(p + i);
        }
        scan(p + n - 8);
        return ((quotes & kHighBits) != 0 ? kHoldsQuote : 0) |
               ((lows & kHighBits) != 0 ? kHoldsLowByte : 0);
    }
    unsigned marks = 0;
    for (std::size_t i = 0; i < n; ++i) {
        marks |= p[i] == '\'' ? kHoldsQuote : 0;
        marks |= static_cast<unsigned char>(p[i]) < 0x0E ? kHoldsLowByte : 0;
    }
    return marks;
}

// Appends `text` with every "'" written twice and:
// - after each backslash directly followed by LF or CR LF, a backslash + CR LF, so that the
//   value's backslash and line break both stay;
// - in each line after a line break of the value (LF, CR LF or a lone CR) that sqlcmd or SSMS
//   would take as a command, a backslash + CR LF right after its first non-blank character,
//   repeated on the rest while that again reads as a command.
void AppendLoadSafeText(std::string& out, std::string_view text);

// True when a script line that begins with `line` (up to its first CR or LF, or the whole text
// where there is none) is taken by sqlcmd or SSMS as a command: after blanks, a ":" command,
// "!!", or GO, QUIT, RESET or ED standing as a word, or EXIT in any form (letter case ignored).
bool ReadsAsClientCommand(std::string_view line);

}  // namespace ds
