#include "ForeignKeyWalk.h"

#include <exception>
#include <memory>
#include <string_view>

#include "TextHelpers.h"

namespace ds {

namespace {

constexpr const char* WalkFailedMessage = "获取表引用顺序失败";

// One row per column pair of each foreign key declared on :TableName, naming the referenced
// table; keys of the table on itself are left out.
void SetReferencedText(DbQuery& query) {
    query.setSql({
        " declare @id bigint",
        " select @id=id from sysobjects where name=:TableName",
        " select a.name  BeReferenceTableName,",
        "        b.rkey  BeReferencePos,",
        "        c.name  BeReferenceColumn,",
        "        b.fkey  ReferencePos,",
        "        d.name  ReferenceColumn",
        " from sysforeignkeys b,sysobjects a,syscolumns c,",
        " (select name,colid from syscolumns where id=@id) d",
        " where a.id=b.rkeyid and b.fkeyid=@id",
        " and c.id=a.id and c.colid=b.rkey",
        " and d.colid=b.fkey",
        " and a.name<>:TableName",
    });
}

// One row per column pair of each foreign key of another table that references :TableName,
// naming the referencing table.
void SetReferencingText(DbQuery& query) {
    query.setSql({
        " declare @id bigint",
        " select @id=id from sysobjects where name=:TableName",
        " select a.name  ReferenceTableName,",
        "        b.rkey  BeReferencePos,",
        "        c.name  BeReferenceColumn,",
        "        b.fkey  ReferencePos,",
        "        d.name  ReferenceColumn",
        " from sysforeignkeys b,sysobjects a,syscolumns c,",
        " (select name,colid from syscolumns where id=@id) d",
        " where a.id=b.fkeyid and b.rkeyid=@id",
        " and c.id=a.id and c.colid=b.fkey",
        " and d.colid=b.rkey",
        " and a.name<>:TableName",
    });
}

// The same two walks for a table looked up by object id (:TableName its schema-qualified name),
// naming the schema of each table found: for a database where tables of several schemas share
// a name, which the name alone cannot tell apart.
void SetReferencedTextById(DbQuery& query) {
    query.setSql({
        " declare @id bigint",
        " select @id=object_id(:TableName)",
        " select object_schema_name(a.id) BeReferenceSchemaName,",
        "        a.name  BeReferenceTableName,",
        "        b.rkey  BeReferencePos,",
        "        c.name  BeReferenceColumn,",
        "        b.fkey  ReferencePos,",
        "        d.name  ReferenceColumn",
        " from sysforeignkeys b,sysobjects a,syscolumns c,",
        " (select name,colid from syscolumns where id=@id) d",
        " where a.id=b.rkeyid and b.fkeyid=@id",
        " and c.id=a.id and c.colid=b.rkey",
        " and d.colid=b.fkey",
        " and a.id<>@id",
    });
}

void SetReferencingTextById(DbQuery& query) {
    query.setSql({
        " declare @id bigint",
        " select @id=object_id(:TableName)",
        " select object_schema_name(a.id) ReferenceSchemaName,",
        "        a.name  ReferenceTableName,",
        "        b.rkey  BeReferencePos,",
        "        c.name  BeReferenceColumn,",
        "        b.fkey  ReferencePos,",
        "        d.name  ReferenceColumn",
        " from sysforeignkeys b,sysobjects a,syscolumns c,",
        " (select name,colid from syscolumns where id=@id) d",
        " where a.id=b.fkeyid and b.rkeyid=@id",
        " and c.id=a.id and c.colid=b.fkey",
        " and d.colid=b.rkey",
        " and a.id<>@id",
    });
}

// One walk from a starting table. Each step (visit of a table) queries the table's neighbours and,
// for each row in the server's order, first walks the neighbour and then appends it unless the
// list already names it: depth-first post-order.
//
// Two things keep the work bounded.
//
// Names on the chain and in the memory are compared as the server compares them (SameTableName),
// so a chosen name with trailing blanks is the very table the server finds for it.
//
// The chain: the tables whose steps are running, the starting table first. A neighbour on the
// chain is passed over, neither walked nor appended: the step that entered it appends it when it
// returns, after everything found beneath it, so a cycle ends and the table by which the walk
// entered the cycle comes last among the cycle's tables.
//
// The memory: a table whose walk completed without failure in this command is not walked again;
// the list comes out exactly as if it were. Without failures, a walk of table X under chain C
// appends exactly those tables reachable from X through tables outside C and X that the list
// does not yet hold. Say X completed under chain C1, and is reached again under chain C2. Take
// any table Y reachable from X through tables outside C2 and X. If that path avoids C1 too, the
// first walk of X appended Y, or found it in the list. Otherwise let M be the path's last table
// in C1; M is not in C2, so its step has ended since, under a chain that is part of C1, and the
// rest of the path avoids that chain and M: the walk of M appended Y or found it in the list
// (and M itself was appended by the step, or the command, that walked it). So every table the
// second walk could reach is already in the list: it would only try to append tables that are
// there, and skipping it changes nothing. Each table is thus queried at most once per command,
// and the number of queries grows with the tables reached, not with the paths through the keys.
//
// A step whose walk saw a failure (its own query, or any step beneath it) is not remembered, and
// neither is anything that completed while it ran: the argument above relies on every step that
// ended in between having completed, so those tables are walked again if they are reached again.
//
// With qualified list names, the list, the chain and the memory hold list entries
// (TableNameResolver::entryFor), one spelling per table; the queries get the entry's bare name,
// or its schema-qualified name where tables of several schemas share a name. A "[schema].[name]"
// entry in a list of bare names (the command line's list given to the window) is looked up by
// its schema-qualified name so too, and the tables found from it are named by their entries.
class Walk {
public:
    Walk(WalkDirection direction, std::vector<std::string>& list, DataModule& owner,
         MessageSink& messages, WalkMemory& memory, TableNameResolver* names,
         ListNames listNames = ListNames::Bare)
        : direction_(direction),
          list_(list),
          owner_(owner),
          messages_(messages),
          memory_(memory),
          names_(names),
          qualified_(names != nullptr && listNames == ListNames::Qualified) {}

    // Returns whether the step and every step beneath it went without failure.
    bool step(const std::string& table) {
        if (memory_.completed(direction_, table)) {
            return true;
        }
        chain_.push_back(table);
        const std::size_t mark = memory_.mark(direction_);
        bool clean = true;
        try {
            const std::unique_ptr<DbQuery> query = owner_.createQuery();
            // A "[schema].[name]" entry, in the window's lists too, is looked up by object id.
            const bool qualifiedEntry = names_ != nullptr && !names_->resolve(table).entry.empty();
            const bool byId = (qualified_ && names_->namesShared()) || qualifiedEntry;
            const bool up = direction_ == WalkDirection::Referenced;
            const std::string_view nameColumn = up ? "BeReferenceTableName" : "ReferenceTableName";
            if (byId) {
                up ? SetReferencedTextById(*query) : SetReferencingTextById(*query);
                query->setParameter(0, SchemaQualifiedName(names_->resolve(table)));
            } else {
                up ? SetReferencedText(*query) : SetReferencingText(*query);
                const std::string name = qualified_ ? names_->resolve(table).name : table;
                query->setParameter(0, name);
                query->setParameter(1, name);
            }
            query->open();
            for (; !query->eof(); query->next()) {
                std::string found = query->fieldByName(nameColumn).asString();
                if (qualified_ || byId) {
                    found = names_->entryFor(
                        {byId ? query->field(0).asString() : std::string(), std::move(found)});
                }
                if (onChain(found)) {
                    continue;
                }
                if (names_) {
                    names_->resolve(found);
                }
                clean = step(found) && clean;
                if (!FindTableName(list_, found)) {
                    list_.push_back(found);
                }
            }
            query->close();
        } catch (const AmbiguousTableName&) {
            throw;  // no order can be told; the command fails
        } catch (const std::exception& failure) {
            messages_.plainBox(WalkFailedMessage, FailureCause(failure));
            clean = false;
        }
        chain_.pop_back();
        if (clean) {
            memory_.markCompleted(direction_, table);
        } else {
            memory_.forgetSince(direction_, mark);
        }
        return clean;
    }

private:
    bool onChain(std::string_view table) const {
        for (const std::string& entry : chain_) {
            if (SameTableName(entry, table)) {
                return true;
            }
        }
        return false;
    }

    WalkDirection direction_;
    std::vector<std::string>& list_;
    DataModule& owner_;
    MessageSink& messages_;
    WalkMemory& memory_;
    TableNameResolver* names_;
    bool qualified_;
    std::vector<std::string> chain_;
};

}  // namespace

void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages, WalkMemory& memory,
                             TableNameResolver& names, ListNames listNames) {
    Walk(WalkDirection::Referenced, list, owner, messages, memory, &names, listNames).step(table);
}

void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages, WalkMemory& memory) {
    Walk(WalkDirection::Referenced, list, owner, messages, memory, nullptr).step(table);
}

void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages) {
    WalkMemory memory;
    CollectReferencedTables(table, list, owner, messages, memory);
}

void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages, WalkMemory& memory,
                              TableNameResolver& names, ListNames listNames) {
    Walk(WalkDirection::Referencing, list, owner, messages, memory, &names, listNames).step(table);
}

void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages, WalkMemory& memory) {
    Walk(WalkDirection::Referencing, list, owner, messages, memory, nullptr).step(table);
}

void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages) {
    WalkMemory memory;
    CollectReferencingTables(table, list, owner, messages, memory);
}

}  // namespace ds
