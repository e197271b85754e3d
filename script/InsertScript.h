// The insert statement generator: one table's rows as INSERT statements that recreate them.
#pragma once

#include "BatchedLines.h"
#include "DataModule.h"
#include "LineSink.h"
#include "ScriptOptions.h"
#include "TableNameResolver.h"

namespace ds {

// Appends the block of `table` to `lines`: "SET IDENTITY_INSERT [t] ON" when the table has an
// identity column, one "INSERT [t] ([a],[b]) VALUES (v1,v2)" line per row, the matching OFF line
// and the GroupSeparator line, [t] being the table's QualifiedName in every line and query. A table
// without rows adds nothing. Computed and rowversion columns are left out, since the server assigns
// their values itself.
//
// The identity column and the columns come from `table.columns` where the command read them for
// every table at once; else dm.columnQuery asks the catalogue for this table's (two queries).
// dm.rowQuery, read forward-only, gives the rows; both queries are left closed. For a table of more
// than a few thousand rows the statements are made, and appended to `lines`, on a thread of its own
// while this one reads the next rows: `lines` is never used from two threads at once, and not after
// this function has returned. Every failure (the server's error for a missing table, "Field
// '<name>' not found" for a column without a field, a lost connection, a value that cannot be
// written) reaches the caller unchanged; the lines appended before it stay in `lines`.
void BuildInsertScript(const ResolvedTable& table, LineSink& lines, DataModule& dm);

// The same block shaped by `options`: up to options.rowsPerInsert rows per INSERT as
// "VALUES (...),(...)" (one row per INSERT all the same for a table with a sql_variant column,
// whose rows' values may have different base types), where a NULL of a column whose type a bare
// NULL does not convert to in such a list is written CAST(NULL AS <type>) (MultiRowNull.h), in
// statements of more than one row only; "DISABLE TRIGGER ALL ON [t]" first and "ENABLE
// TRIGGER ALL ON [t]" before the separator line when triggers are switched off; only the rows that
// the row filter of the table's list entry selects, read as "select * from [t] where CONDITION".
// Every INSERT counts as one statement of `lines`' batches. The lines that restore the table's
// state (SET IDENTITY_INSERT OFF, ENABLE TRIGGER ALL) go in a batch of their own after the last
// INSERT, so that they run even when a batch of the table's rows fails and the client goes on;
// ending the batch after the block is the caller's part. Returns whether the block sets
// IDENTITY_INSERT on (the table has rows and an identity column).
//
// A table with sql_variant columns is read a second time, once the first read has shown which
// columns they are, as "select *" followed by the properties of each such column
// (sql_variant_property BaseType, Precision, Scale and MaxLength, each cast to sysname or int):
// so every value is written as its base type whatever the driver tells of it.
bool BuildInsertScript(const ResolvedTable& table, BatchedLines& lines, DataModule& dm,
                       const ScriptOptions& options);

}  // namespace ds
