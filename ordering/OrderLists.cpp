#include "OrderLists.h"

#include <optional>

#include "ForeignKeyCatalog.h"
#include "ForeignKeyWalk.h"
#include "TableNameResolver.h"
#include "TextHelpers.h"
#include "WalkMemory.h"

namespace ds {

namespace {

// Whether some foreign key references the chosen table: looked up by schema and name where the
// name alone may not tell it apart, as the walks look it up.
bool Referenced(const ForeignKeyCatalog& keys, const ResolvedTable& table, const std::string& entry,
                TableNameResolver& names, ListNames listNames) {
    const bool qualified = listNames == ListNames::Qualified;
    if ((qualified && names.namesShared()) || !table.entry.empty()) {
        return keys.referenced(table.schema.empty() ? "dbo" : table.schema, table.name);
    }
    return keys.referenced(qualified ? table.name : entry);
}

// The foreign keys are read once, at the first chosen table (after its name is resolved, with
// the command's one catalogue query); every walk and every check then runs in memory.
template <typename PlaceTable>
std::vector<std::string> BuildOrderList(const std::vector<std::string>& chosen, DataModule& dm,
                                        TableNameResolver& names, ProgressSink& progress,
                                        PlaceTable placeTable) {
    std::vector<std::string> list;
    WalkMemory memory;
    std::optional<ForeignKeyCatalog> keys;
    progress.show();
    progress.processPendingMessages();
    for (const std::string& name : chosen) {
        if (IsGroupSeparator(name)) {
            continue;
        }
        progress.setText("正在处理表" + name);
        progress.processPendingMessages();
        const ResolvedTable table = names.resolve(name);
        if (!keys) {
            keys = ForeignKeyCatalog::read(dm);
        }
        placeTable(name, table, *keys, list, memory);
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
                                              DataModule& dm, TableNameResolver& names,
                                              ProgressSink& progress, MessageSink& messages,
                                              ListNames listNames) {
    // Every chosen table is walked up, referenced or not, so that its parents come before it
    // even when the table has children of its own.
    return BuildOrderList(
        chosen, dm, names, progress,
        [&](const std::string& name, const ResolvedTable&, const ForeignKeyCatalog& keys,
            std::vector<std::string>& list, WalkMemory& memory) {
            CollectReferencedTables(name, list, keys, messages, memory, &names, listNames);
        });
}

std::vector<std::string> BuildDeleteOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, TableNameResolver& names,
                                              ProgressSink& progress, MessageSink& messages,
                                              ListNames listNames) {
    // A table that some foreign key references (one of its own included) is walked down.
    return BuildOrderList(
        chosen, dm, names, progress,
        [&](const std::string& name, const ResolvedTable& table, const ForeignKeyCatalog& keys,
            std::vector<std::string>& list, WalkMemory& memory) {
            if (Referenced(keys, table, name, names, listNames)) {
                CollectReferencingTables(name, list, keys, messages, memory, &names, listNames);
            }
        });
}

std::vector<std::string> BuildInsertOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, ProgressSink& progress,
                                              MessageSink& messages, ListNames listNames) {
    TableNameResolver names(dm);
    return BuildInsertOrderList(chosen, dm, names, progress, messages, listNames);
}

std::vector<std::string> BuildDeleteOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, ProgressSink& progress,
                                              MessageSink& messages, ListNames listNames) {
    TableNameResolver names(dm);
    return BuildDeleteOrderList(chosen, dm, names, progress, messages, listNames);
}

}  // namespace ds
