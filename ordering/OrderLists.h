// The two order-list commands of the main window: the insert-order list ("生成新增列表") and the
// delete-order list ("生成删除列表"), built from the chosen tables.
#pragma once

#include <string>
#include <vector>

#include "DataModule.h"
#include "MessageSink.h"
#include "ProgressSink.h"
#include "TableNameResolver.h"

namespace ds {

// For each chosen table, in order (separator lines skipped), a group of the tables that it
// references directly or indirectly, parents before children, then the table itself, ended by
// GroupSeparator; a table already in the list (as the server compares names) adds nothing. Every
// table thus stands after its parents. The progress label is shown, names each table and is
// hidden at the end.
// Every name, chosen or found by a walk, is resolved with one TableNameResolver for the command
// (one catalogue query, sent at the first chosen table); right after it, one query gives every
// foreign key of the database (ForeignKeyCatalog), and the walks run over what it returned.
// Throws DatabaseError when either query fails (a lost connection, say), and AmbiguousTableName
// for a name that tables of several schemas share: no list is returned and the label stays
// shown. Walk failures are shown and passed over.
// With ListNames::Qualified the chosen tables are list entries (TableNameResolver::entryFor),
// "[schema].[name]" where the bare name does not tell the table apart, and the list names every
// table so; where tables of several schemas share a name, each table is looked up by schema and
// name. A "[schema].[name]" entry among the window's bare names is looked up so too.
std::vector<std::string> BuildInsertOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, ProgressSink& progress,
                                              MessageSink& messages,
                                              ListNames listNames = ListNames::Bare);
// The same with the command's resolver, for a command that goes on to a script of the list
// and resolves its names with the same catalogue query.
std::vector<std::string> BuildInsertOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, TableNameResolver& names,
                                              ProgressSink& progress, MessageSink& messages,
                                              ListNames listNames = ListNames::Bare);

// The same for deleting: a chosen table that some foreign key references gets a group of the
// tables that reference it directly or indirectly, children before parents, then itself; a table
// that none references is placed alone.
std::vector<std::string> BuildDeleteOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, ProgressSink& progress,
                                              MessageSink& messages,
                                              ListNames listNames = ListNames::Bare);
std::vector<std::string> BuildDeleteOrderList(const std::vector<std::string>& chosen,
                                              DataModule& dm, TableNameResolver& names,
                                              ProgressSink& progress, MessageSink& messages,
                                              ListNames listNames = ListNames::Bare);

}  // namespace ds
