// Which tables a command of datascript-cli works on: the names given (table arguments, the lines
// of --tables-file, --where's tables), --all and pg_dump's patterns, each found among the user
// tables as the server compares names, and named by the entry the command's lists give it
// (TableNameResolver::entryFor): the bare name as the window's lists hold it, or
// "[schema].[name]" where tables of several schemas share that name.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "CliOptions.h"
#include "TableNameResolver.h"

namespace ds::cli {

class TableCatalog {
public:
    // `tableList`: the window's table list (by bare name, in the server's order); `names`: the
    // run's resolver, which knows the schema of every user table.
    TableCatalog(std::vector<std::string> tableList, TableNameResolver& names);

    // Every user table once, in the table list's order; the tables of a name that several
    // schemas share together, by schema.
    const std::vector<SchemaTable>& tables() const { return tables_; }

    // The user table that `given` names. A bare name must name the tables of one schema (a
    // table the list spells exactly so first); "Sales.Item" names table Item of schema Sales,
    // or the table named "Sales.Item" where no such schema table exists. Throws CommandFailure:
    // no such table, a name that several schemas share, a bare "a.b" that names two tables.
    const SchemaTable& find(const TableName& given) const;
    // The table a line of --tables-file names: the bare name of a user table as the line
    // stands (the window's list files), else the line read as a table argument.
    const SchemaTable& findLine(const std::string& line) const;

    // Whether `given` names some user table, of one schema or of several.
    bool known(const TableName& given) const;

    // The list entry of `table`.
    std::string entryOf(const SchemaTable& table) const;

    const std::vector<std::string>& tableList() const { return tableList_; }

private:
    std::vector<const SchemaTable*> named(std::string_view name) const;
    const SchemaTable& one(const std::vector<const SchemaTable*>& found, std::string_view given,
                           std::string_view spelt) const;

    std::vector<std::string> tableList_;
    TableNameResolver& names_;
    std::vector<SchemaTable> tables_;
    // Folded name (TableNameKey) -> the positions in tables_ of the tables so named, so that a
    // name is found without reading every table.
    std::unordered_map<std::string, std::vector<std::size_t>> byKey_;
};

struct TableChoice {
    // List entries in order, separator lines as given; each table once.
    std::vector<std::string> chosen;
    // Lines worth telling that do not stop the run (a table named twice).
    std::vector<std::string> notices;
};

// The tables of `options`: the names given (or the lines of --tables-file, read by the
// caller), then for --all every table and for --table and --schema every table they match, in
// the table list's order, each once; the tables that --exclude-table and --exclude-schema
// match are left out, also those named. Each pattern must match some user table (pg_dump's
// --strict-names). Throws CommandFailure.
TableChoice ChooseTables(const TableOptions& options, const std::vector<std::string>& fileLines,
                         const TableCatalog& catalog);

// The failure's line for a bare name `table` that several schemas share, `tables` naming them.
std::string SharedNameMessage(const std::string& table, const std::string& tables);

// Whether `table` matches the pattern of a table (SCHEMA.TABLE or TABLE).
bool MatchesTablePattern(const TableName& pattern, const SchemaTable& table);
// Whether the schema of `table` matches the pattern of a schema.
bool MatchesSchemaPattern(const TableName& pattern, const SchemaTable& table);

}  // namespace ds::cli
