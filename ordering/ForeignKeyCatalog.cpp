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
    "f.name=r.name then 1 else 0 end SameName from sysforeignkeys b join sysobjects f on "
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
        const std::size_t at = catalog.pairs_.size();
        catalog.pairs_.push_back(pair);
        catalog.referencedLookups_.insert(catalog.names_[pair.referencedName].lookupId);
        if (!pair.sameName) {
            catalog.declaredOn_[pair.referencingId].push_back(at);
            catalog.referencing_[pair.referencedId].push_back(at);
        }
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
        found.push_back(names_[up ? pair.referencedName : pair.referencingName].text);
    }
    return found;
}

bool ForeignKeyCatalog::referenced(std::string_view table) const {
    const int id = lookupId(table);
    return id != 0 && referencedLookups_.contains(id);
}

}  // namespace ds
