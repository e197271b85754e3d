// The entries of the lists resolved to the tables they stand for: one catalogue query per command
// gives every user table with its schema (and, for the insert script, the columns of every table
// and view), and each entry is then looked up in memory. An entry is a bare table name, as the
// window's lists hold them, or "[schema].[name]" (QualifiedEntry), as the command line's lists
// name a table whose bare name several schemas share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DatabaseError.h"

namespace ds {

class DataModule;

// What the catalogue tells of a table (or view) for its insert statements.
struct TableColumns {
    bool identity = false;                // it has an identity column
    std::vector<std::string> insertable;  // the columns an INSERT gives values to, in the
                                          // server's order (no computed or rowversion column)
    std::uint64_t rowEstimate = 0;        // the server's count of its rows; 0 when unknown
};

// A table as every statement and script line names it.
struct ResolvedTable {
    std::string name;     // the bare name, exactly as the list holds it
    std::string schema;   // empty: the bare form (a dbo table, or a name no user table has)
    std::string entry{};  // the list entry it was resolved from; empty: `name`
    // Its columns, where the command read those of every table at once (then never null: no
    // columns for a name that no table or view has); null where it did not.
    std::shared_ptr<const TableColumns> columns = nullptr;
};

// "[name]" for the bare form, else "[schema].[name]", each part bracket-quoted with "]" doubled.
std::string QualifiedName(const ResolvedTable& table);

// The list entry a table was resolved from.
inline const std::string& ListEntry(const ResolvedTable& table) {
    return table.entry.empty() ? table.name : table.entry;
}

// "[schema].[name]" with the schema always written, dbo too: the name object_id() reads as that
// very table whatever the login's default schema.
std::string SchemaQualifiedName(const ResolvedTable& table);

// How the order lists name the tables they hold.
enum class ListNames {
    // The window's: bare names; a name that tables of several schemas share is refused.
    Bare,
    // The command line's: a table whose bare name does not tell it apart is "[schema].[name]"
    // (TableNameResolver::entryFor), and in a database where tables of several schemas share a
    // name the foreign-key walks look their tables up by object id.
    Qualified,
};

// A user table as the catalogue names it.
struct SchemaTable {
    std::string schema;
    std::string name;
};

// A bare name that user tables of several schemas share: which table it means cannot be told.
// The message names the table and its schemas.
class AmbiguousTableName : public DatabaseError {
public:
    AmbiguousTableName(std::string table, std::vector<std::string> schemas);
    const std::string& table() const { return table_; }
    const std::vector<std::string>& schemas() const { return schemas_; }

private:
    std::string table_;
    std::vector<std::string> schemas_;
};

// The text of the catalogue query: schema and name of every user table, filtered as the table
// list filters them.
extern const std::string_view UserTableSchemasQuery;

// The text of the catalogue query that also gives the columns: one row per column of every user
// table and view (in object-id and column order) with the object's id, schema and name, whether
// the table list shows it (filtered as the table list filters), its row estimate, and whether
// the column is the identity column and whether an INSERT can give it a value.
extern const std::string_view UserTableColumnsQuery;

// One per command. The first resolve() runs the catalogue query on the data module's main
// connection (a query of its own); later calls use what it returned.
class TableNameResolver {
public:
    enum class Reading {
        Names,            // the tables and their schemas
        NamesAndColumns,  // and the columns of every table and view, for the insert script
    };

    explicit TableNameResolver(DataModule& dm, Reading reading = Reading::Names)
        : dm_(dm), reading_(reading) {}

    // Names compare as the server compares them: letter case and trailing blanks ignored.
    // - "[S].[name]" (as QualifiedEntry writes it) when schema S holds a user table of that
    //   name: that table, written [S].[name] where the name is shared or S is not dbo, else as
    //   the bare form; a user table whose bare name is that very entry as well makes it
    //   ambiguous;
    // - one user table of that name, in dbo, or none at all: the bare form;
    // - one in another schema S: schema S;
    // - tables of that name in several schemas: throws AmbiguousTableName.
    // With NamesAndColumns, `columns` holds those of the table or view that the qualified name
    // stands for (of schema dbo for the bare form), as object_id() would find it.
    // Throws DatabaseError when the catalogue query fails (then the next call tries again).
    ResolvedTable resolve(std::string_view name);

    // Every user table, in the catalogue query's order. Throws as resolve().
    const std::vector<SchemaTable>& tables();
    // Whether tables of several schemas share a name. Throws as resolve().
    bool namesShared();
    // The list entry for a user table: its bare name where that resolves to it alone, else
    // "[schema].[name]". An empty schema stands for the one that holds the name. Throws as
    // resolve().
    std::string entryFor(const SchemaTable& table);

private:
    // A table or view of the catalogue with its columns.
    struct CatalogueObject {
        std::string schema;
        std::string name;
        std::shared_ptr<const TableColumns> columns;
    };

    void load();
    void loadNames();
    void loadNamesAndColumns();
    std::shared_ptr<const TableColumns> columnsOf(std::string_view schema,
                                                  std::string_view name) const;
    const std::vector<std::string>* schemasOf(std::string_view name) const;
    // The schema, as the catalogue spells it, that holds a user table `name`, or null.
    const std::string* schemaHolding(std::string_view schema, std::string_view name) const;

    DataModule& dm_;
    Reading reading_;
    bool loaded_ = false;
    bool shared_ = false;
    std::vector<SchemaTable> tables_;
    // Folded name -> the schemas of the user tables of that name, as the catalogue spells them.
    std::unordered_map<std::string, std::vector<std::string>> schemas_;
    // NamesAndColumns: every table and view, and folded name -> their positions.
    std::vector<CatalogueObject> objects_;
    std::unordered_map<std::string, std::vector<std::size_t>> objectsByName_;
};

}  // namespace ds
