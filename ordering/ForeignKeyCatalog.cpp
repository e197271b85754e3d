#include "ForeignKeyCatalog.h"

#include <charconv>
#include <memory>

#include "DataModule.h"
#include "TextHelpers.h"

namespace ds {

namespace {

int IdOf(const DbField& field) {
    const std::string text = field.asString();
    int id = 0;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return id;
}

}  // namespace

// The lookups stand for the walk's "select @id=id from sysobjects where name=...": the server
// compares the names by the database's collation, so the walks need not. The highest id is the
// one such an assignment keeps when several objects share the name.
const std::string_view ForeignKeysQuery =
    "select b.fkeyid ReferencingId,f.name ReferencingName,(select max(o.id) from sysobjects o "
    "where o.name=f.name) ReferencingLookupId,b.rkeyid ReferencedId,r.name ReferencedName,"
    "(select max(o.id) from sysobjects o where o.name=r.name) ReferencedLookupId,case when "
    "f.name=r.name then 1 else 0 end SameName,object_schema_name(b.fkeyid) ReferencingSchema,"
    "object_schema_name(b.rkeyid) ReferencedSchema from sysforeignkeys b join sysobjects f on "
    "f.id=b.fkeyid join sysobjects r on r.id=b.rkeyid order by b.constid,b.keyno";

ForeignKeyCatalog ForeignKeyCatalog::read(DataModule& dm) {
    ForeignKeyCatalog catalog;
    const std::unique_ptr<DbQuery> query = dm.createQuery();
    query->setSql({ForeignKeysQuery});
    query->setForwardOnly(true);
    query->open();
    for (; !query->eof(); query->next()) {
        KeyPair pair;
        pair.referencingId = IdOf(query->field(0));
        pair.referencingName = catalog.addName(query->field(1).asString(), IdOf(query->field(2)));
        pair.referencedId = IdOf(query->field(3));
        pair.referencedName = catalog.addName(query->field(4).asString(), IdOf(query->field(5)));
        pair.sameName = query->field(6).asString() == "1";
        catalog.addTable(pair.referencingId, query->field(7).asString(), pair.referencingName);
        catalog.addTable(pair.referencedId, query->field(8).asString(), pair.referencedName);
        const std::size_t at = catalog.pairs_.size();
        catalog.pairs_.push_back(pair);
        catalog.referencedLookups_.insert(catalog.names_[pair.referencedName].lookupId);
        catalog.referencedIds_.insert(pair.referencedId);
        // Every pair, self-references too: a walk by name leaves out those of one name, a walk
        // by id those of one table.
        catalog.declaredOn_[pair.referencingId].push_back(at);
        catalog.referencing_[pair.referencedId].push_back(at);
    }
    query->close();
    return catalog;
}

std::size_t ForeignKeyCatalog::addName(std::string text, int lookupId) {
    if (const auto known = byText_.find(text); known != byText_.end()) {
        return known->second;
    }
    const std::size_t at = names_.size();
    byText_.emplace(text, at);
    byFolded_[TableNameKey(text)].push_back(at);
    names_.push_back({std::move(text), lookupId});
    return at;
}

void ForeignKeyCatalog::addTable(int id, std::string schema, std::size_t name) {
    if (tables_.contains(id)) {
        return;
    }
    tablesByName_[TableNameKey(names_[name].text)].push_back(id);
    tables_.emplace(id, Table{std::move(schema), name});
}

int ForeignKeyCatalog::lookupId(std::string_view table) const {
    if (const auto exact = byText_.find(std::string(table)); exact != byText_.end()) {
        return names_[exact->second].lookupId;
    }
    if (const auto bucket = byFolded_.find(TableNameKey(table)); bucket != byFolded_.end()) {
        for (const std::size_t at : bucket->second) {
            if (SameTableName(names_[at].text, table)) {
                return names_[at].lookupId;
            }
        }
    }
    // A name that folds apart from one it equals would be missed by its bucket.
    for (const Name& name : names_) {
        if (SameTableName(name.text, table)) {
            return name.lookupId;
        }
    }
    return 0;
}

std::vector<std::string_view> ForeignKeyCatalog::neighbours(WalkDirection direction,
                                                            std::string_view table) const {
    std::vector<std::string_view> found;
    const int id = lookupId(table);
    if (id == 0) {
        return found;
    }
    const bool up = direction == WalkDirection::Referenced;
    const auto& index = up ? declaredOn_ : referencing_;
    const auto pairs = index.find(id);
    if (pairs == index.end()) {
        return found;
    }
    for (const std::size_t at : pairs->second) {
        const KeyPair& pair = pairs_[at];
        if (!pair.sameName) {
            found.push_back(names_[up ? pair.referencedName : pair.referencingName].text);
        }
    }
    return found;
}

bool ForeignKeyCatalog::referenced(std::string_view table) const {
    const int id = lookupId(table);
    return id != 0 && referencedLookups_.contains(id);
}

int ForeignKeyCatalog::tableId(std::string_view schema, std::string_view table) const {
    const auto matches = [&](const Table& t) {
        return SameTableName(t.schema, schema) && SameTableName(names_[t.name].text, table);
    };
    int found = 0;
    if (const auto bucket = tablesByName_.find(TableNameKey(table));
        bucket != tablesByName_.end()) {
        for (const int id : bucket->second) {
            const Table& t = tables_.at(id);
            if (t.schema == schema && names_[t.name].text == table) {
                return id;
            }
            if (found == 0 && matches(t)) {
                found = id;
            }
        }
    }
    if (found == 0) {
        // A name that folds apart from one it equals would be missed by its bucket.
        for (const auto& [id, t] : tables_) {
            if (matches(t)) {
                return id;
            }
        }
    }
    return found;
}

std::vector<KeyTable> ForeignKeyCatalog::neighbours(WalkDirection direction,
                                                    std::string_view schema,
                                                    std::string_view table) const {
    std::vector<KeyTable> found;
    const int id = tableId(schema, table);
    const bool up = direction == WalkDirection::Referenced;
    const auto& index = up ? declaredOn_ : referencing_;
    const auto pairs = index.find(id);
    if (id == 0 || pairs == index.end()) {
        return found;
    }
    for (const std::size_t at : pairs->second) {
        const KeyPair& pair = pairs_[at];
        if (pair.referencingId == pair.referencedId) {
            continue;
        }
        const Table& other = tables_.at(up ? pair.referencedId : pair.referencingId);
        found.push_back({other.schema, names_[other.name].text});
    }
    return found;
}

bool ForeignKeyCatalog::referenced(std::string_view schema, std::string_view table) const {
    const int id = tableId(schema, table);
    return id != 0 && referencedIds_.contains(id);
}

}  // namespace ds
