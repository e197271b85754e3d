// The foreign-key walks and order lists as they ran before the foreign keys were read at once:
// one walk query per step and one referenced-check query per chosen table, each sent to the
// server with the table's name. The tests run them beside the walks over ForeignKeyCatalog to
// show that both give the same lists, messages and failures. `remember` false walks a table
// again each time a row names it, as the walks were first described (a table on the current
// chain of steps is still not entered again). With ListNames::Qualified, where tables of several
// schemas share a name (and for a "[schema].[name]" entry), each query looks its table up by
// object id, the walk's rows naming each table's schema.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DataModule.h"
#include "MessageSink.h"
#include "ProgressSink.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"
#include "WalkMemory.h"

namespace ds::per_table {

// The walk's text; `byId` for the walk by object id (the parameter a schema-qualified name),
// whose rows name each table's schema first and leave out only the table itself.
inline void SetWalkText(DbQuery& query, WalkDirection direction, bool byId = false) {
    const bool up = direction == WalkDirection::Referenced;
    std::vector<std::string_view> lines = {" declare @id bigint"};
    if (byId) {
        lines.insert(lines.end(), {" select @id=object_id(:TableName)",
                                   up ? " select object_schema_name(a.id) BeReferenceSchemaName,"
                                      : " select object_schema_name(a.id) ReferenceSchemaName,",
                                   up ? "        a.name  BeReferenceTableName,"
                                      : "        a.name  ReferenceTableName,"});
    } else {
        lines.insert(lines.end(), {" select @id=id from sysobjects where name=:TableName",
                                   up ? " select a.name  BeReferenceTableName,"
                                      : " select a.name  ReferenceTableName,"});
    }
    lines.insert(
        lines.end(),
        {
            "        b.rkey  BeReferencePos,",
            "        c.name  BeReferenceColumn,",
            "        b.fkey  ReferencePos,",
            "        d.name  ReferenceColumn",
            " from sysforeignkeys b,sysobjects a,syscolumns c,",
            " (select name,colid from syscolumns where id=@id) d",
            up ? " where a.id=b.rkeyid and b.fkeyid=@id" : " where a.id=b.fkeyid and b.rkeyid=@id",
            up ? " and c.id=a.id and c.colid=b.rkey" : " and c.id=a.id and c.colid=b.fkey",
            up ? " and d.colid=b.fkey" : " and d.colid=b.rkey",
            byId ? " and a.id<>@id" : " and a.name<>:TableName",
        });
    query.clearSql();
    for (const std::string_view line : lines) {
        query.addSql(line);
    }
}

// Whether a table is looked up by object id: with qualified names where a name is shared, and
// for a "[schema].[name]" entry.
inline bool ById(TableNameResolver* names, ListNames listNames, const ResolvedTable& table) {
    return names != nullptr &&
           ((listNames == ListNames::Qualified && names->namesShared()) || !table.entry.empty());
}

class Walk {
public:
    Walk(WalkDirection direction, std::vector<std::string>& list, DataModule& owner,
         MessageSink& messages, WalkMemory& memory, TableNameResolver* names, bool remember,
         ListNames listNames = ListNames::Bare)
        : direction_(direction),
          list_(list),
          owner_(owner),
          messages_(messages),
          memory_(memory),
          names_(names),
          remember_(remember),
          listNames_(names != nullptr ? listNames : ListNames::Bare) {}

    bool step(const std::string& table) {
        if (remember_ && memory_.completed(direction_, table)) {
            return true;
        }
        chain_.push_back(table);
        const std::size_t mark = memory_.mark(direction_);
        bool clean = true;
        try {
            const std::unique_ptr<DbQuery> query = owner_.createQuery();
            const bool qualified = listNames_ == ListNames::Qualified;
            const ResolvedTable resolved =
                names_ ? names_->resolve(table) : ResolvedTable{table, {}, {}};
            const bool byId = ById(names_, listNames_, resolved);
            SetWalkText(*query, direction_, byId);
            if (byId) {
                query->setParameter(0, SchemaQualifiedName(resolved));
            } else {
                const std::string name = qualified ? resolved.name : table;
                query->setParameter(0, name);
                query->setParameter(1, name);
            }
            query->open();
            const std::string_view column = direction_ == WalkDirection::Referenced
                                                ? "BeReferenceTableName"
                                                : "ReferenceTableName";
            for (; !query->eof(); query->next()) {
                std::string found = query->fieldByName(column).asString();
                if (qualified || byId) {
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
            throw;
        } catch (const std::exception& failure) {
            messages_.plainBox("获取表引用顺序失败", FailureCause(failure));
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
    bool remember_;
    ListNames listNames_;
    std::vector<std::string> chain_;
};

inline void CollectTables(WalkDirection direction, const std::string& table,
                          std::vector<std::string>& list, DataModule& owner, MessageSink& messages,
                          WalkMemory& memory, bool remember = true,
                          TableNameResolver* names = nullptr,
                          ListNames listNames = ListNames::Bare) {
    Walk(direction, list, owner, messages, memory, names, remember, listNames).step(table);
}

// The order-list commands: the names resolved with one resolver, then for each chosen table the
// referenced-check query and the walk its command calls for.
inline std::vector<std::string> BuildOrderList(bool insert, const std::vector<std::string>& chosen,
                                               DataModule& dm, ProgressSink& progress,
                                               MessageSink& messages, bool remember = true,
                                               ListNames listNames = ListNames::Bare) {
    std::vector<std::string> list;
    WalkMemory memory;
    TableNameResolver names(dm);
    progress.show();
    progress.processPendingMessages();
    for (const std::string& name : chosen) {
        if (IsGroupSeparator(name)) {
            continue;
        }
        progress.setText("正在处理表" + name);
        progress.processPendingMessages();
        const ResolvedTable table = names.resolve(name);
        const bool byId = ById(&names, listNames, table);
        const std::unique_ptr<DbQuery> check = dm.createQuery();
        check->setSql({
            insert ? " select distinct a. name BeReferenceTableName"
                   : " select distinct a. name beReferenceTableName",
            " from sysforeignkeys b ,sysobjects a,syscolumns c ",
            " where a.id=b.rkeyid ",
            " and c.id=a.id and c.colid=b.rkey",
            byId ? " and a.id=object_id(:TableName)" : " and a.name=:TableName",
        });
        check->setParameter(0, byId                                ? SchemaQualifiedName(table)
                               : listNames == ListNames::Qualified ? table.name
                                                                   : name);
        check->open();
        if (insert || check->recordCount() > 0) {
            CollectTables(insert ? WalkDirection::Referenced : WalkDirection::Referencing, name,
                          list, dm, messages, memory, remember, &names, listNames);
        }
        if (!FindTableName(list, name)) {
            list.push_back(name);
            list.emplace_back(GroupSeparator);
        }
    }
    progress.hide();
    progress.processPendingMessages();
    return list;
}

}  // namespace ds::per_table
