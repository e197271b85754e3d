/*
 * Turns text that names a table into schema and name, and tests names against wildcard patterns.
 * ReadTableName picks its path by the first character that is not blank: a "[" sends each quoted
 * part through ReadBracketed, anything else goes to SplitBareName, which may find a schema inside
 * the text. List entries pass through the same reader and are then rebuilt by QualifiedEntry to
 * see that they had exactly that form. Pattern matching runs on the units of MatchUnits, so that
 * in UTF-8 text "?" covers a whole character and not one byte.
 */
#include "TableNames.h"

#include <algorithm>
#include <vector>

#include "CaseFolding.h"
#include "TextHelpers.h"

namespace ds {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    return i;
}

// Reads the bracketed part that begins at `i` (a "["): the text up to its closing "]", "]]"
// standing for "]". Returns the position after the "]", or nullopt when there is none.
std::optional<std::size_t> ReadBracketed(std::string_view text, std::size_t i, std::string& out) {
    // The loop starts after the "[" itself. For "[a]]b]" it appends "a]b" and returns 6, just past
    // the last "]".
    for (++i; i < text.size(); ++i) {
        if (text[i] == ']') {
            if (i + 1 < text.size() && text[i + 1] == ']') {
                out.push_back(']');
                ++i;
                continue;
            }
            return i + 1;
        }
        out.push_back(text[i]);
    }
    return std::nullopt;
}

// A bare name with one "." and text on both sides: schema and name (a name in brackets after
// the "." read as such). Leaves `table` as it is otherwise.
void SplitBareName(std::string_view bare, TableName& table) {
    const std::size_t dot = bare.find('.');
    // With a second "." there is no telling which one parts schema and name, so "a.b.c" stays one
    // bare name.
    if (dot == std::string_view::npos || bare.find('.', dot + 1) != std::string_view::npos) {
        return;
    }
    const std::string_view schema = bare.substr(0, dot);
    std::size_t i = SkipBlanks(bare, dot + 1);
    if (WithoutTrailingBlanks(schema).find_first_not_of(" \t") == std::string_view::npos ||
        i == bare.size()) {
        return;
    }
    std::string name;
    bool bracketed = false;
    if (bare[i] == '[') {
        const std::optional<std::size_t> after = ReadBracketed(bare, i, name);
        // A missing "]", text after it or an empty "[]" is no error here: the table keeps the
        // whole text as its bare name.
        if (!after || SkipBlanks(bare, *after) != bare.size() || name.empty()) {
            return;
        }
        bracketed = true;
    } else {
        name = std::string(bare.substr(i));
    }
    // The caller passes a view of table.name as `bare`, and `schema` points into it too. Both
    // copies must therefore be made before table.name is overwritten.
    table.whole = table.name;
    table.schema = std::string(schema);
    table.name = std::move(name);
    table.nameBracketed = bracketed;
}

// The text as units for pattern matching: folded code points, or for text that is not UTF-8
// its bytes as they are (a byte beyond ASCII standing only for itself), as SameText compares
// such text by its very bytes.
std::vector<char32_t> MatchUnits(std::string_view text) {
    std::vector<char32_t> units;
    if (!IsValidUtf8(text)) {
        for (unsigned char c : text) {
            // Bytes from 0x80 up become 0x110080 and more, above the last code point 0x10FFFF, so
            // they cannot equal a character of a text that was decoded.
            units.push_back(c < 0x80 ? c : 0x110000 + c);
        }
        return units;
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3
        // and 4. E2 82 AC gives 0x2, then 0x82, then 0x20AC. No bounds check is needed since
        // IsValidUtf8 has passed the text.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        units.push_back(FoldCase(c));
        i += length;
    }
    return units;
}

}  // namespace

TableNameRead ReadTableName(std::string_view text, std::optional<char> stop) {
    TableNameRead read;
    TableName& table = read.table;
    std::size_t i = SkipBlanks(text, 0);
    if (i == text.size() || text[i] != '[') {
        // A bare name, blanks and all.
        read.end = stop ? std::min(text.find(*stop), text.size()) : text.size();
        table.name = std::string(text.substr(0, read.end));
        SplitBareName(table.name, table);
        return read;
    }
    const auto part = [&](std::string& out) -> bool {
        const std::optional<std::size_t> after = ReadBracketed(text, i, out);
        if (!after) {
            read.kind = TableNameProblem::Unclosed;
            read.problem = "the table name " + std::string(text) + " has no closing ]";
            return false;
        }
        i = SkipBlanks(text, *after);
        return true;
    };
    if (!part(table.name)) {
        return read;
    }
    table.nameBracketed = true;
    if (i < text.size() && text[i] == '.') {
        // The part read first turns out to be the schema. The name is cleared because
        // ReadBracketed appends to it, and a moved-from string has no promised content.
        table.schema = std::move(table.name);
        table.schemaBracketed = true;
        table.name.clear();
        i = SkipBlanks(text, i + 1);
        if (i < text.size() && text[i] == '[') {
            if (!part(table.name)) {
                return read;
            }
        } else {
            // An absent stop gives npos, which min turns into the end of the text. Dots are not
            // split again here: "[a].b.c" has schema "a" and name "b.c".
            const std::size_t end = stop ? std::min(text.find(*stop, i), text.size()) : text.size();
            table.name = std::string(text.substr(i, end - i));
            table.nameBracketed = false;
            i = end;
        }
    }
    if (i < text.size() && !(stop && text[i] == *stop)) {
        read.kind = TableNameProblem::TextAfter;
        read.problem = "the table name " + std::string(text) + " holds text after its closing ]";
        return read;
    }
    // Checked last, so that an unclosed bracket or text after one is reported as such. On each
    // problem `end` keeps its initial 0.
    if (table.name.empty() || (table.schema && table.schema->empty())) {
        read.kind = TableNameProblem::Empty;
        read.problem = "the table name " + std::string(text) + " is empty";
        return read;
    }
    read.end = i;
    return read;
}

std::string QualifiedEntry(std::string_view schema, std::string_view name) {
    return QuoteName(schema) + "." + QuoteName(name);
}

std::optional<std::pair<std::string, std::string>> ReadQualifiedEntry(std::string_view entry) {
    if (!entry.starts_with('[')) {
        return std::nullopt;
    }
    const TableNameRead read = ReadTableName(entry);
    const TableName& table = read.table;
    // Rebuilding the entry and comparing it refuses looser spellings that the reader accepts, such
    // as "[a] . [b]" or blanks at the end.
    if (!read.problem.empty() || !table.schema || !table.nameBracketed ||
        QualifiedEntry(*table.schema, table.name) != entry) {
        return std::nullopt;
    }
    return std::make_pair(*table.schema, table.name);
}

bool MatchesNamePattern(std::string_view pattern, std::string_view name) {
    const std::vector<char32_t> p = MatchUnits(WithoutTrailingBlanks(pattern));
    const std::vector<char32_t> n = MatchUnits(WithoutTrailingBlanks(name));
    // The classic greedy match with one backtracking point: the last "*" seen.
    std::size_t pi = 0;
    std::size_t ni = 0;
    std::optional<std::size_t> star;
    std::size_t starName = 0;
    while (ni < n.size()) {
        // The last condition keeps a "*" in the pattern from being used up as a literal when the
        // name holds a "*" at the same place.
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni]) && p[pi] != U'*') {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            starName = ni;
        } else if (star) {
            // On a mismatch the last "*" takes one more unit and matching resumes behind it. With
            // "a*c" and "abcbc" the first "c" matches too early; the star then grows until the
            // final "c" fits.
            pi = *star + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern may only be stars, which match empty
    // text.
    while (pi < p.size() && p[pi] == U'*') {
        ++pi;
    }
    return pi == p.size();
}

}  // namespace ds
