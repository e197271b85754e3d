#include "OrderLists.h"

#include <memory>
#include <string_view>

#include "ForeignKeyWalk.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"
#include "WalkMemory.h"

namespace ds {

namespace {

// One row when any foreign key of the database references a table named :TableName (a key of the
// table on itself included), none otherwise. The two commands name the column differently.
void SetReferencedCheckText(DbQuery& query, std::string_view firstLine) {
    query.setSql({
        firstLine,
        " from sysforeignkeys b ,sysobjects a,syscolumns c ",
        " where a.id=b.rkeyid ",
        " and c.id=a.id and c.colid=b.rkey",
        " and a.name=:TableName",
    });
}

// The same for the table whose schema-qualified name is :TableName.
void SetReferencedCheckTextById(DbQuery& query, std::string_view firstLine) {
    query.setSql({
        firstLine,
        " from sysforeignkeys b ,sysobjects a,syscolumns c ",
        " where a.id=b.rkeyid ",
        " and c.id=a.id and c.colid=b.rkey",
        " and a.id=object_id(:TableName)",
    });
}

template <typename PlaceTable>
std::vector<std::string> BuildOrderList(const std::vector<std::string>& chosen, DataModule& dm,
                                        ProgressSink& progress, std::string_view checkFirstLine,
                                        ListNames listNames, PlaceTable placeTable) {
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
        const std::unique_ptr<DbQuery> check = dm.createQuery();
        if ((listNames == ListNames::Qualified && names.namesShared()) || !table.entry.empty()) {
            SetReferencedCheckTextById(*check, checkFirstLine);
            check->setParameter(0, SchemaQualifiedName(table));
        } else {
            SetReferencedCheckText(*check, checkFirstLine);
            check->setParameter(0, listNames == ListNames::Qualified ? table.name : name);
        }
        check->open();
        placeTable(name, check->recordCount() > 0, list, memory, names);
        if (!FindTableName(list, name)) {
            list.push_back(name);
            list.emplace_back(GroupSeparator);
        }
    }
    progress.hide();
    progress.processPendingMessages();
    return list;
}

}  // namespace

std::vector<std::string> BuildInsertOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, ProgressSink& progress,
                                              MessageSink& messages, ListNames listNames) {
    // Every chosen table is walked up, referenced or not, so that its parents come before it
    // even when the table has children of its own. The check query still runs for each table.
    return BuildOrderList(
        chosen, dm, progress, " select distinct a. name BeReferenceTableName", listNames,
        [&](const std::string& name, bool /*referenced*/, std::vector<std::string>& list,
            WalkMemory& memory, TableNameResolver& names) {
            CollectReferencedTables(name, list, dm, messages, memory, names, listNames);
        });
}

std::vector<std::string> BuildDeleteOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, ProgressSink& progress,
                                              MessageSink& messages, ListNames listNames) {
    return BuildOrderList(
        chosen, dm, progress, " select distinct a. name beReferenceTableName", listNames,
        [&](const std::string& name, bool referenced, std::vector<std::string>& list,
            WalkMemory& memory, TableNameResolver& names) {
            if (referenced) {
                CollectReferencingTables(name, list, dm, messages, memory, names, listNames);
            }
        });
}

}  // namespace ds
