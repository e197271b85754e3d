/*
 * Compares names and takes them apart. SplitObjectName reports a bad name by returning nullopt,
 * whereas ParseAllRowsQuery throws the error the server would raise. That parser makes one pass
 * with a single offset, which BracketedName and Expect move forward past what they accept, so an
 * offset at a mismatch is also the position for the syntax error. Names are unquoted first and
 * checked for emptiness and length afterwards.
 */
#include "SqlNames.h"

#include "CaseFolding.h"
#include "SqlErrors.h"
#include "StatementTexts.h"
#include "TextHelpers.h"

namespace ds {

bool SqlNamesEqual(std::string_view a, std::string_view b) {
    return SameTableName(a, b);
}

// Blanks are cut from both sides first, so "T" and "T  " compare as equal.
int SqlNameCompare(std::string_view a, std::string_view b) {
    a = WithoutTrailingBlanks(a);
    b = WithoutTrailingBlanks(b);
    return CompareIgnoringCase(a, b);
}

std::optional<std::vector<std::string>> SplitObjectName(std::string_view text) {
    // Starts with one empty part, and each "." opens another. "db..T" gives {"db", "", "T"}: an
    // empty part is accepted anywhere but at the end.
    std::vector<std::string> parts(1);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '.') {
            parts.emplace_back();
            ++i;
            continue;
        }
        // A quote character opens a quoted part only at the part's start; in "a[b" the bracket is
        // an ordinary character.
        if ((c == '[' || c == '"') && parts.back().empty()) {
            const char close = c == '[' ? ']' : '"';
            ++i;
            std::string part;
            for (;;) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == close) {
                    // A doubled closing quote is one literal character: "[a]]b]" reads as "a]b".
                    // Dots in here don't split, so "[a.b]" is one part.
                    if (i + 1 < text.size() && text[i + 1] == close) {
                        part.push_back(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part.push_back(text[i++]);
            }
            if (i < text.size() && text[i] != '.') {
                return std::nullopt;
            }
            parts.back() = std::move(part);
            continue;
        }
        parts.back().push_back(c);
        ++i;
    }
    if (parts.size() > 4 || parts.back().empty()) {
        return std::nullopt;
    }
    return parts;
}

namespace {

// The bracket-quoted name at `i` ("]]" read as "]"); `i` ends after its "]".
std::string BracketedName(std::string_view text, std::size_t& i) {
    if (i >= text.size() || text[i] != '[') {
        throw SyntaxError(text, i);
    }
    // Remembered so that the error for a missing "]" can quote everything after the opening
    // bracket.
    const std::size_t open = i++;
    std::string name;
    for (;;) {
        if (i >= text.size()) {
            throw UnclosedQuotation(text.substr(open + 1));
        }
        if (text[i] == ']') {
            if (i + 1 < text.size() && text[i + 1] == ']') {
                name.push_back(']');
                i += 2;
                continue;
            }
            ++i;
            return name;
        }
        name.push_back(text[i++]);
    }
}

// `expected` at `i`, which then ends after it; else SQL Server's syntax error where they differ.
void Expect(std::string_view text, std::size_t& i, std::string_view expected) {
    std::size_t same = 0;
    while (same < expected.size() && i + same < text.size() && text[i + same] == expected[same]) {
        ++same;
    }
    if (same != expected.size()) {
        // Points at the first differing byte, not at the start of `expected`, so the message names
        // the token that is wrong.
        throw SyntaxError(text, i + same);
    }
    i += same;
}

// Works on the unquoted name, so "]]" counts as one character towards the limit.
void CheckIdentifier(const std::string& part) {
    if (part.empty()) {
        throw EmptyIdentifier();
    }
    if (IdentifierTooLong(part)) {
        throw TooLongIdentifier(part);
    }
}

}  // namespace

AllRowsQuery ParseAllRowsQuery(std::string_view text) {
    AllRowsQuery query;
    std::vector<std::string>& parts = query.parts;
    // Skips the first 8 characters without looking at them; the caller must have matched "select
    // *" already.
    std::size_t i = statements::AllRowsSelect.size();
    while (i < text.size() && text[i] == ',') {
        ++i;
        std::string column;
        for (const statements::VariantPropertyText& property : statements::VariantProperties) {
            // The loop condition saw the first property's comma and the ++i above consumed it, so
            // only the later three expect their own.
            if (&property != &statements::VariantProperties[0]) {
                Expect(text, i, ",");
            }
            Expect(text, i, statements::VariantPropertyStart);
            // Kept so that a name differing from the first property's is reported at its opening
            // bracket. The four names must match byte for byte, letter case included.
            const std::size_t at = i;
            std::string name = BracketedName(text, i);
            if (&property == &statements::VariantProperties[0]) {
                column = std::move(name);
            } else if (name != column) {
                throw SyntaxError(text, at);
            }
            Expect(text, i, ",'");
            Expect(text, i, property.property);
            Expect(text, i, "') as ");
            Expect(text, i, property.type);
            Expect(text, i, ")");
        }
        CheckIdentifier(column);
        query.variantColumns.push_back(std::move(column));
    }
    Expect(text, i, " from ");
    for (;;) {
        parts.push_back(BracketedName(text, i));
        // A "." is followed only after the first name. "[a].[b].[c]" leaves ".[c]" over, which
        // fails below as a syntax error near '.'.
        if (parts.size() == 1 && i < text.size() && text[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    const std::string_view rest = text.substr(i);
    // In "select * from [T] where A=1\r\n" the name ends at 17 and the condition starts at 24. The
    // size test demands at least one character before the CR LF; without one, the error is near
    // 'where'. The condition itself isn't examined here.
    const std::size_t condition = i + statements::AllRowsCondition.size();
    if (rest.starts_with(statements::AllRowsCondition) && rest.ends_with("\r\n") &&
        condition + 2 < text.size()) {
        query.condition = condition;
    } else if (rest != "\r\n") {
        throw SyntaxError(text, i);
    }
    // Runs after the whole form has been accepted, so a syntax error takes precedence over an
    // empty or overlong table name.
    for (const std::string& part : parts) {
        CheckIdentifier(part);
    }
    return query;
}

std::vector<std::string> AllRowsTableName(std::string_view text) {
    return ParseAllRowsQuery(text).parts;
}

}  // namespace ds
