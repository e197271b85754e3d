// How a table is named in text: on the command line (table arguments, --where TABLE=CONDITION,
// the table patterns), in the lines of --tables-file, and in the entries of the command line's
// lists. A table is named as the window lists it (a bare name), in brackets as SQL writes it
// ("[Order Lines]", "]]" standing for "]"), or with its schema before a "." ("Sales.Item",
// "[Sales].[Item]", "Sales.[Order Lines]"), blanks around the brackets ignored. One reader serves
// every place, so that they always agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ds {

struct TableName {
    std::optional<std::string> schema;  // when the text names one
    std::string name;                   // the table's bare name
    // A bare "Sales.Item": the whole text, which may also be the bare name of a table (a table
    // may be named "Sales.Item"); the caller decides which one it names.
    std::optional<std::string> whole;
    // Whether the schema or the name was written in brackets: a pattern takes such a part
    // literally, "*" and "?" included.
    bool schemaBracketed = false;
    bool nameBracketed = false;

    bool operator==(const TableName&) const = default;
};

enum class TableNameProblem {
    None,
    Unclosed,   // a "[" without its "]"
    TextAfter,  // text after a "]" that is neither the end nor the stop
    Empty,      // "[]", or a schema or name left out
};

struct TableNameRead {
    TableName table;
    std::size_t end = 0;  // where the text after the name begins
    TableNameProblem kind = TableNameProblem::None;
    std::string problem;  // why the text names no table, in English; empty when it does
};

// Reads the table name that `text` begins with. A name in brackets runs to its closing "]"
// (blanks after it skipped); a "." after it begins the table's name, whose schema it was. A bare
// name runs to the first `stop` or to the end, and its first "." parts schema and name when
// there is one "." and text on both sides. Then the text must end or hold `stop`. Without `stop`
// the name must take the whole text. A bare name is taken as it stands; its letter case and
// trailing blanks are matched later, as the server ignores them.
TableNameRead ReadTableName(std::string_view text, std::optional<char> stop = std::nullopt);

// "[schema].[name]": how the command line's lists name a table whose bare name does not tell it
// apart (several schemas hold that name).
std::string QualifiedEntry(std::string_view schema, std::string_view name);

// The schema and name of a list entry written exactly as QualifiedEntry writes it, or nullopt.
std::optional<std::pair<std::string, std::string>> ReadQualifiedEntry(std::string_view entry);

// Whether `name` matches `pattern`, in which "*" stands for any text and "?" for any one
// character, as the server compares names: letter case ignored (SameText) and trailing blanks
// ignored. A name that is not UTF-8 matches only its very bytes.
bool MatchesNamePattern(std::string_view pattern, std::string_view name);

}  // namespace ds
