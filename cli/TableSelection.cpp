/*
 * Resolves names and patterns to user tables in two stages. A TableCatalog first puts the
 * resolver's tables in the order of the window's list and indexes them by folded name;
 * ChooseTables() then looks names up through find() and findLine(), tests patterns against the
 * whole catalog, and returns list entries. Tables are passed about as pointers into the catalog's
 * vector, which is not changed after construction, so the catalog must outlive them.
 */
#include "TableSelection.h"

#include <algorithm>
#include <unordered_map>

#include "CaseFolding.h"
#include "CliErrors.h"
#include "CliText.h"
#include "TextHelpers.h"

namespace ds::cli {

namespace {

// How a name given is shown in a message.
std::string Shown(const TableName& given) {
    return OneLine(given.whole    ? *given.whole
                   : given.schema ? *given.schema + "." + given.name
                                  : given.name);
}

std::string Listed(const std::vector<const SchemaTable*>& tables) {
    std::string text;
    for (const SchemaTable* table : tables) {
        text += text.empty() ? "" : ", ";
        text += QualifiedEntry(table->schema, table->name);
    }
    return text;
}

// A pattern part: literally when written in brackets, else with * and ?.
bool PartMatches(std::string_view pattern, bool literal, std::string_view name) {
    return literal ? SameTableName(pattern, name) : MatchesNamePattern(pattern, name);
}

}  // namespace

std::string SharedNameMessage(const std::string& table, const std::string& tables) {
    return Tr(
        "table \"{0}\" is in several schemas ({1}): name it with its schema, as "
        "SCHEMA.TABLE",
        {OneLine(table), tables});
}

// A pattern without a schema matches in every schema: "Item" takes both dbo.Item and Sales.Item.
bool MatchesTablePattern(const TableName& pattern, const SchemaTable& table) {
    if (pattern.schema && !PartMatches(*pattern.schema, pattern.schemaBracketed, table.schema)) {
        return false;
    }
    return PartMatches(pattern.name, pattern.nameBracketed, table.name);
}

// The pattern of a schema carries its text in `name`, which is why that part is compared with the
// table's schema.
bool MatchesSchemaPattern(const TableName& pattern, const SchemaTable& table) {
    return PartMatches(pattern.name, pattern.nameBracketed, table.schema);
}

namespace {

// Positions by TableNameKey of their names (`name` gives the i-th).
template <typename Name>
std::unordered_map<std::string, std::vector<std::size_t>> KeyIndex(std::size_t count, Name name) {
    std::unordered_map<std::string, std::vector<std::size_t>> index;
    for (std::size_t i = 0; i < count; ++i) {
        index[TableNameKey(name(i))].push_back(i);
    }
    return index;
}

// The positions of `index` under the key of `name` whose names SameTableName takes as equal
// to it; where that bucket holds none, every position's (a name that folds apart from one it
// equals).
template <typename Name>
std::vector<std::size_t> SameNamed(
    const std::unordered_map<std::string, std::vector<std::size_t>>& index, std::size_t count,
    std::string_view name, Name nameOf) {
    // An equal key is not taken as proof of an equal name, so each table in the bucket is compared
    // again. The full pass below also runs for a name that no table has.
    std::vector<std::size_t> found;
    if (const auto bucket = index.find(TableNameKey(name)); bucket != index.end()) {
        for (const std::size_t i : bucket->second) {
            if (SameTableName(nameOf(i), name)) {
                found.push_back(i);
            }
        }
    }
    if (found.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (SameTableName(nameOf(i), name)) {
                found.push_back(i);
            }
        }
    }
    return found;
}

}  // namespace

// Each list line claims the tables it names, and a claimed table is not given to a later line. If
// the list holds "Item" twice, for dbo.Item and Sales.Item, the first line takes both and the
// second adds nothing. A table that no line names stays out of the catalog. The resolver is kept
// by reference and must outlive the catalog.
TableCatalog::TableCatalog(std::vector<std::string> tableList, TableNameResolver& names)
    : tableList_(std::move(tableList)), names_(names) {
    const std::vector<SchemaTable>& all = names_.tables();
    const auto nameOf = [&](std::size_t i) -> const std::string& { return all[i].name; };
    const auto allByKey = KeyIndex(all.size(), nameOf);
    std::vector<bool> taken(all.size(), false);
    for (const std::string& line : tableList_) {
        // The tables spelt exactly as the line, else those the server takes as equal to it.
        const std::vector<std::size_t> equal = SameNamed(allByKey, all.size(), line, nameOf);
        std::vector<std::size_t> found;
        for (const std::size_t i : equal) {
            if (!taken[i] && all[i].name == line) {
                found.push_back(i);
            }
        }
        // Only tables not yet claimed are taken here, so a table that an earlier line spelt
        // exactly does not appear again.
        if (found.empty()) {
            for (const std::size_t i : equal) {
                if (!taken[i]) {
                    found.push_back(i);
                }
            }
        }
        // Sorting covers the tables of this one line, which leaves the order of the list's lines
        // as it is.
        std::sort(found.begin(), found.end(), [&](std::size_t a, std::size_t b) {
            return CompareIgnoringCase(all[a].schema, all[b].schema) < 0;
        });
        for (const std::size_t i : found) {
            taken[i] = true;
            tables_.push_back(all[i]);
        }
    }
    // Built last, because the index holds positions in the finished tables_.
    byKey_ = KeyIndex(tables_.size(), [&](std::size_t i) { return tables_[i].name; });
}

std::vector<const SchemaTable*> TableCatalog::named(std::string_view name) const {
    std::vector<const SchemaTable*> found;
    for (const std::size_t i :
         SameNamed(byKey_, tables_.size(), name, [&](std::size_t i) { return tables_[i].name; })) {
        found.push_back(&tables_[i]);
    }
    return found;
}

// The one table of `found`: those of one schema, the one spelt `spelt` among them first.
const SchemaTable& TableCatalog::one(const std::vector<const SchemaTable*>& found,
                                     std::string_view given, std::string_view spelt) const {
    // An empty `found` is the callers' way to report an unknown table, so they need no check of
    // their own.
    if (found.empty()) {
        throw CommandFailure(Tr("unknown table: \"{0}\" is not a user table of the database",
                                {OneLine(std::string(given))}));
    }
    // Several tables may remain when they share one schema, as where names differ only in letter
    // case; two schemas are refused before any spelling is looked at.
    for (const SchemaTable* table : found) {
        if (!SameTableName(table->schema, found.front()->schema)) {
            throw CommandFailure(SharedNameMessage(std::string(given), Listed(found)));
        }
    }
    // The exact spelling wins; without one, the first in the catalog's order is taken.
    for (const SchemaTable* table : found) {
        if (table->name == spelt) {
            return *table;
        }
    }
    return *found.front();
}

const SchemaTable& TableCatalog::find(const TableName& given) const {
    if (!given.schema) {
        return one(named(given.name), given.name, given.name);
    }
    // The name alone may belong to several schemas, so the lookup by name is narrowed to the
    // schema given.
    std::vector<const SchemaTable*> inSchema;
    for (const SchemaTable* table : named(given.name)) {
        if (SameTableName(table->schema, *given.schema)) {
            inSchema.push_back(table);
        }
    }
    const std::vector<const SchemaTable*> whole =
        given.whole ? named(*given.whole) : std::vector<const SchemaTable*>{};
    // "Sales.Item" is refused when both table Item of schema Sales and a table called "Sales.Item"
    // exist, since picking either could work on the wrong one.
    if (!inSchema.empty() && !whole.empty()) {
        std::vector<const SchemaTable*> both = inSchema;
        both.insert(both.end(), whole.begin(), whole.end());
        throw CommandFailure(Tr("\"{0}\" names two tables ({1}): write the one meant in brackets",
                                {Shown(given), Listed(both)}));
    }
    if (inSchema.empty() && !whole.empty()) {
        return one(whole, *given.whole, *given.whole);
    }
    // Reached with the tables of the schema, or with none at all, in which case one() throws with
    // the name as it was given.
    return one(inSchema, Shown(given), given.name);
}

// The line as it stands is tried before it is parsed, so a table whose own name holds dots or
// brackets is found without quoting.
const SchemaTable& TableCatalog::findLine(const std::string& line) const {
    if (!named(line).empty()) {
        return one(named(line), line, line);
    }
    const TableNameRead read = ReadTableName(line);
    if (!read.problem.empty()) {
        return one({}, line, line);
    }
    return find(read.table);
}

// Answers by name alone and does not throw, so find() may still refuse a known name, such as one
// that several schemas share.
bool TableCatalog::known(const TableName& given) const {
    return !named(given.name).empty() || (given.whole && !named(*given.whole).empty());
}

std::string TableCatalog::entryOf(const SchemaTable& table) const {
    return names_.entryFor(table);
}

// Works in a fixed order: names first, then the notices about them, then the check of every
// pattern, then the tables that --all and the patterns add, and the exclusions last. `chosen` and
// `choice.chosen` grow together, one element each, because the exclusion step reads both by the
// same position.
TableChoice ChooseTables(const TableOptions& options, const std::vector<std::string>& fileLines,
                         const TableCatalog& catalog) {
    TableChoice choice;
    std::vector<const SchemaTable*> chosen;  // beside each entry of choice.chosen; null for "---"
    std::unordered_map<const SchemaTable*, std::size_t> times;
    std::vector<const SchemaTable*> repeated;
    // The count is kept by the table's address, so two spellings of one table count as the same.
    // The test for exactly 2 lists a table named three times just once in `repeated`.
    const auto take = [&](const SchemaTable& table, bool named) {
        const std::size_t count = ++times[&table];
        if (count == 1) {
            chosen.push_back(&table);
            choice.chosen.push_back(catalog.entryOf(table));
        } else if (count == 2 && named) {
            repeated.push_back(&table);
        }
    };
    if (options.tablesFile) {
        for (const std::string& line : fileLines) {
            // Separators do not pass through take(), so repeated ones are all kept.
            if (IsGroupSeparator(line)) {
                chosen.push_back(nullptr);
                choice.chosen.push_back(line);
            } else {
                take(catalog.findLine(line), true);
            }
        }
    }
    for (const TableName& name : options.names) {
        if (IsGroupSeparator(name.name) && !name.schema) {
            chosen.push_back(nullptr);
            choice.chosen.push_back(name.name);
        } else {
            take(catalog.find(name), true);
        }
    }
    // Must come before the patterns are applied, because take() raises the counts there too: a
    // table named twice along with --all would be reported as named 3 times.
    for (const SchemaTable* table : repeated) {
        choice.notices.push_back(
            Tr("table \"{0}\" is named {1} times; it is taken once",
               {OneLine(catalog.entryOf(*table)), std::to_string(times[table])}));
    }

    const TablePatterns& patterns = options.patterns;
    const auto anyMatch = [](const std::vector<TableName>& list, const SchemaTable& table,
                             bool schema) {
        return std::any_of(list.begin(), list.end(), [&](const TableName& pattern) {
            return schema ? MatchesSchemaPattern(pattern, table)
                          : MatchesTablePattern(pattern, table);
        });
    };
    // Every pattern must match some user table, so that a mistyped one does not pass unseen.
    const struct {
        const std::vector<TableName>& list;
        bool schema;
        const char* option;
    } kinds[] = {{patterns.tables, false, "--table"},
                 {patterns.excludedTables, false, "--exclude-table"},
                 {patterns.schemas, true, "--schema"},
                 {patterns.excludedSchemas, true, "--exclude-schema"}};
    // Tested against the whole catalog and not the tables chosen, so an exclusion that matches a
    // table nobody chose is accepted, while one that matches nothing stops the run.
    for (const auto& kind : kinds) {
        for (const TableName& pattern : kind.list) {
            const bool matched = std::any_of(
                catalog.tables().begin(), catalog.tables().end(), [&](const SchemaTable& table) {
                    return kind.schema ? MatchesSchemaPattern(pattern, table)
                                       : MatchesTablePattern(pattern, table);
                });
            if (!matched) {
                throw CommandFailure(kind.schema
                                         ? Tr("{0} \"{1}\" matches no schema of the database",
                                              {kind.option, Shown(pattern)})
                                         : Tr("{0} \"{1}\" matches no table of the database",
                                              {kind.option, Shown(pattern)}));
            }
        }
    }
    // A table already named keeps its earlier place and causes no notice: naming B with --all over
    // A, B, C gives B, A, C.
    for (const SchemaTable& table : catalog.tables()) {
        if (options.all || anyMatch(patterns.tables, table, false) ||
            anyMatch(patterns.schemas, table, true)) {
            take(table, false);
        }
    }
    if (patterns.excludedTables.empty() && patterns.excludedSchemas.empty()) {
        return choice;
    }
    // Exclusion works on the finished list and so also removes tables given by name. Separators
    // stay, even where their group has lost its tables, and the notices are carried over whole.
    TableChoice kept;
    kept.notices = std::move(choice.notices);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const SchemaTable* table = chosen[i];
        if (table == nullptr || !(anyMatch(patterns.excludedTables, *table, false) ||
                                  anyMatch(patterns.excludedSchemas, *table, true))) {
            kept.chosen.push_back(std::move(choice.chosen[i]));
        }
    }
    return kept;
}

}  // namespace ds::cli
