// Every foreign key of the database, read with one query per command, and what each step of
// the foreign-key walks finds in it: the walks run in memory, and a table reached along many
// paths costs no further round trip to the server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "WalkMemory.h"

namespace ds {

class DataModule;

// The text of the query: one row per column pair of every foreign key, in the order of the
// keys' object ids and of the pairs within a key, with both tables' object ids and names, the
// object id that a lookup of each name among all objects gives (the highest of the objects so
// named, as the database's collation compares names; it stands for the name under that
// collation), whether the two names are equal under it, and both tables' schemas.
extern const std::string_view ForeignKeysQuery;

// A table at an end of a foreign key, as the catalogue names it.
struct KeyTable {
    std::string_view schema;
    std::string_view name;
};

class ForeignKeyCatalog {
public:
    // Sends the query on the data module's main connection and reads it. Throws DatabaseError.
    static ForeignKeyCatalog read(DataModule& dm);

    // What one step of a walk from `table` finds, as the per-table walk query would return it:
    // for the object that a lookup of the name gives, one name per column pair of each foreign
    // key declared on it (Referenced) or on another table that references it (Referencing), in
    // key order, leaving out keys whose other table has the same name (self-references). Empty
    // for a name that no table with foreign keys has.
    std::vector<std::string_view> neighbours(WalkDirection direction, std::string_view table) const;

    // Whether some foreign key, one of a table on itself included, references a table of that
    // name.
    bool referenced(std::string_view table) const;

    // The same two for the table that object_id() finds for [schema].[name], for a database
    // where tables of several schemas share a name, which the name alone cannot tell apart:
    // each table found with its schema, and keys whose other table is that very table left out.
    std::vector<KeyTable> neighbours(WalkDirection direction, std::string_view schema,
                                     std::string_view table) const;
    bool referenced(std::string_view schema, std::string_view table) const;

private:
    struct KeyPair {
        int referencingId = 0;
        std::size_t referencingName = 0;  // index into names_
        int referencedId = 0;
        std::size_t referencedName = 0;
        bool sameName = false;
    };
    // A name of a table at either end of a key, and the lookup id that stands for it.
    struct Name {
        std::string text;
        int lookupId = 0;
    };
    // A table at an end of a key.
    struct Table {
        std::string schema;
        std::size_t name = 0;  // index into names_
    };

    std::size_t addName(std::string text, int lookupId);
    void addTable(int id, std::string schema, std::size_t name);
    // The lookup id of the objects named `table`, or 0 when no table at an end of a key has a
    // name equal to it (SameTableName; a spelling equal byte for byte preferred).
    int lookupId(std::string_view table) const;
    // The id of the table at an end of a key that [schema].[table] names, or 0 (SameTableName
    // for both parts; spellings equal byte for byte preferred).
    int tableId(std::string_view schema, std::string_view table) const;

    std::vector<KeyPair> pairs_;
    std::vector<Name> names_;
    std::unordered_map<std::string, std::size_t> byText_;                 // exact spelling
    std::unordered_map<std::string, std::vector<std::size_t>> byFolded_;  // folded spelling
    // Object id -> the pairs of the keys declared on it / referencing it, in key order.
    std::unordered_map<int, std::vector<std::size_t>> declaredOn_;
    std::unordered_map<int, std::vector<std::size_t>> referencing_;
    std::unordered_set<int> referencedLookups_;  // lookup ids of the referenced tables
    std::unordered_set<int> referencedIds_;      // object ids of the referenced tables
    // Object id -> the table at an end of a key; folded name -> the ids of the tables so named.
    std::unordered_map<int, Table> tables_;
    std::unordered_map<std::string, std::vector<int>> tablesByName_;
};

}  // namespace ds
