// Small text helpers shared by the script, ordering and settings code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// Ends each group of an order list and each table's block of the insert script. A line is the
// separator only when it equals these 45 dashes byte for byte.
inline constexpr std::string_view GroupSeparator = "---------------------------------------------";
static_assert(GroupSeparator.size() == 45);

inline bool IsGroupSeparator(std::string_view line) {
    return line == GroupSeparator;
}

// "[" + name with every "]" doubled + "]": the only form in which names enter SQL text.
std::string QuoteName(std::string_view name);

// Splits at every occurrence of `separator`. An empty text gives no pieces; otherwise n
// separators give n + 1 pieces, empty ones included.
std::vector<std::string> SplitString(std::string_view text, char separator);

// "0x" followed by two upper-case hexadecimal digits per byte.
std::string ToHexLiteral(std::string_view bytes);
// Appends the same text to `out`.
void AppendHexLiteral(std::string& out, std::string_view bytes);

// Whether two UTF-8 texts are equal when letter case is ignored (Unicode simple case folding,
// nothing else folded). Every "is this name in the list" test uses it. A text that is not valid
// UTF-8 (a name in a legacy code page, from a list file) equals only the very same bytes, since
// its characters are not known.
bool SameText(std::string_view a, std::string_view b);

// The length of UTF-8 `text` in UTF-16 units, as SQL Server counts the characters of nvarchar.
std::size_t Utf16Length(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The UTF-8 text of a list-file entry that is not UTF-8: its bytes read in GB18030, the code
// page of the Windows program whose list files users bring (GBK is part of it). nullopt when
// the bytes are UTF-8 already, or do not read as GB18030 either.
std::optional<std::string> LegacyListEntryText(std::string_view bytes);

// Whether two names stand for the same table as SQL Server compares them under a case-insensitive
// collation: letter case ignored (SameText) and trailing blanks ignored, since the server pads the
// shorter text with blanks. The foreign-key walks use it wherever a name identifies a table.
bool SameTableName(std::string_view a, std::string_view b);
// `name` without its trailing blanks.
std::string_view WithoutTrailingBlanks(std::string_view name);
// A hash key for names as SameTableName compares them: trailing blanks dropped, letter case
// folded. Names that SameTableName takes as equal are expected to share it; a lookup by key
// confirms with SameTableName.
std::string TableNameKey(std::string_view name);

// The first position of `lines` whose text equals `name` ignoring letter case.
std::optional<std::size_t> FindText(const std::vector<std::string>& lines, std::string_view name);

// The first position of `lines` that names the same table as `name` (SameTableName).
std::optional<std::size_t> FindTableName(const std::vector<std::string>& lines,
                                         std::string_view name);

}  // namespace ds
