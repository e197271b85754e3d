// Unicode simple case folding (each character folds to one character, as CaseFolding.txt gives
// with statuses C and S) and the case-insensitive comparison of names built on it. The table is
// generated from the Unicode data files at build time.
#pragma once

#include <string>
#include <string_view>

namespace ds {

// The simple case folding of `c`; `c` itself when it has none.
char32_t FoldCase(char32_t c);

// Compares two UTF-8 texts with letter case ignored: both are read as UTF-16 (a malformed byte
// reads as U+FFFD, a byte-order mark at the very start is skipped), each code unit is compared
// after folding its character (a low surrogate stands for the low surrogate of its pair's folding),
// and a text that is a prefix of the other comes first. Less than, equal to or greater than 0, as
// the first differing units differ.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// The text with every character folded, as UTF-8; a malformed byte becomes U+FFFD, a leading
// byte-order mark is dropped. Texts that
// CompareIgnoringCase takes as equal give the same folding.
std::string CaseFolded(std::string_view text);

}  // namespace ds
