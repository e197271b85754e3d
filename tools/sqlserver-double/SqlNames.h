// How the test double compares and reads names: the rules of a case-insensitive SQL Server
// collation, and object_id's reading of multi-part names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ds {

// "=" between names under a case-insensitive collation: letter case ignored (Unicode simple
// case folding) and trailing blanks ignored, as SQL Server pads the shorter text with blanks.
bool SqlNamesEqual(std::string_view a, std::string_view b);

// The order of ORDER BY under the same collation: negative, zero or positive.
int SqlNameCompare(std::string_view a, std::string_view b);

// The parts of a name as object_id reads it: split at "." outside [...] and "..." quotes; the
// quotes are removed ("]]" inside brackets and "\"\"" inside double quotes stand for one). Gives
// nullopt for text that is no valid name: an unclosed quote, text after a closing quote, more
// than four parts, or an empty last part.
std::optional<std::vector<std::string>> SplitObjectName(std::string_view text);

// An all-rows query: the name parts of the table it reads, the columns whose sql_variant
// properties it asks for, and where its condition starts when it is filtered
// ("select * from [T] where CONDITION\r\n").
struct AllRowsQuery {
    std::vector<std::string> parts;
    std::vector<std::string> variantColumns;
    std::optional<std::size_t> condition;  // offset in the text
};

// The name parts of the table that an all-rows query reads: "select * from [T]\r\n" gives {T},
// "select * from [S].[T]\r\n" gives {S, T}, brackets removed and "]]" read as "]"; either may be
// followed by " where " and a condition before the CR LF. Between "select *" and " from " the
// four property expressions of StatementTexts.h may follow for each of some columns, whose names
// (brackets removed) are the query's variantColumns. `text` starts with "select *". Throws SQL
// Server's error for any other text of that start: 102 for text outside the form, 105 for a
// missing "]", 1038 for an empty part, 103 for a part over 128 characters.
AllRowsQuery ParseAllRowsQuery(std::string_view text);
std::vector<std::string> AllRowsTableName(std::string_view text);

}  // namespace ds
