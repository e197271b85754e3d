// Bare table names, as the lists hold them, resolved to the tables they stand for: one catalogue
// query per command gives every user table with its schema, and each name is then looked up in
// memory.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DatabaseError.h"

namespace ds {

class DataModule;

// A table as every statement and script line names it.
struct ResolvedTable {
    std::string name;    // the bare name, exactly as the list holds it
    std::string schema;  // empty: the bare form (a dbo table, or a name no user table has)
};

// "[name]" for the bare form, else "[schema].[name]", each part bracket-quoted with "]" doubled.
std::string QualifiedName(const ResolvedTable& table);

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

// One per command. The first resolve() runs the catalogue query on the data module's main
// connection (a query of its own, read whole); later calls use what it returned.
class TableNameResolver {
public:
    explicit TableNameResolver(DataModule& dm) : dm_(dm) {}

    // Names compare as the server compares them: letter case and trailing blanks ignored.
    // - one user table of that name, in dbo, or none at all: the bare form;
    // - one in another schema S: schema S;
    // - tables of that name in several schemas: throws AmbiguousTableName.
    // Throws DatabaseError when the catalogue query fails (then the next call tries again).
    ResolvedTable resolve(std::string_view name);

private:
    void load();

    DataModule& dm_;
    bool loaded_ = false;
    // Folded name -> the schemas of the user tables of that name, as the catalogue spells them.
    std::unordered_map<std::string, std::vector<std::string>> schemas_;
};

}  // namespace ds
