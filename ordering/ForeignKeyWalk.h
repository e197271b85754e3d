// The two walks over the foreign keys of the catalogue: up from a table to the tables it
// references (an order in which rows can be inserted) and down to the tables that reference it
// (an order in which rows can be deleted).
#pragma once

#include <string>
#include <vector>

#include "DataModule.h"
#include "ForeignKeyCatalog.h"
#include "MessageSink.h"
#include "TableNameResolver.h"
#include "WalkMemory.h"

namespace ds {

// Appends to `list`, in depth-first post-order, every table that `table` references directly or
// through other tables and that no line of `list` already names (SameTableName): each
// table after the tables it references. The starting table itself is never appended. A table on
// the current chain of steps is not entered again, so cycles end; a table that `memory` holds as
// completed is not walked again. Each step takes the tables it finds from `keys`, as the server
// would return them to a query of that table's keys. A failing step shows "获取表引用顺序失败"
// in the plain box and the walk goes on; nothing is thrown.
//
// With `names`, every table the walk finds is resolved before it is entered: a name that tables
// of several schemas share ends the walk with AmbiguousTableName, since the walk looks its table
// up by name and could enter the wrong one. With ListNames::Qualified, `table` and every line of
// `list` are list entries (TableNameResolver::entryFor) and the tables found are appended as
// such; where tables of several schemas share a name, each step looks its table up by schema and
// name and learns the schema of each table found, so no name is ambiguous.
void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             const ForeignKeyCatalog& keys, MessageSink& messages,
                             WalkMemory& memory, TableNameResolver* names = nullptr,
                             ListNames listNames = ListNames::Bare);
// The same on the data module's main connection, which first gives the foreign keys (one
// query). When that query fails, the message is shown and nothing is appended.
void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages, WalkMemory& memory);
void CollectReferencedTables(const std::string& table, std::vector<std::string>& list,
                             DataModule& owner, MessageSink& messages);

// The same, walking down: every table that references `table` directly or through other tables,
// each after the tables that reference it.
void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              const ForeignKeyCatalog& keys, MessageSink& messages,
                              WalkMemory& memory, TableNameResolver* names = nullptr,
                              ListNames listNames = ListNames::Bare);
void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages, WalkMemory& memory);
void CollectReferencingTables(const std::string& table, std::vector<std::string>& list,
                              DataModule& owner, MessageSink& messages);

}  // namespace ds
