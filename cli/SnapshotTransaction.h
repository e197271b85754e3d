// --snapshot: every table of a run read in one transaction at SNAPSHOT isolation on the main
// connection, so that the script is one moment of the database, whatever is written meanwhile.
// SQL Server takes the snapshot at the transaction's first read of data and keeps it to the
// commit; a database must allow it (ALLOW_SNAPSHOT_ISOLATION ON), else that first read fails
// with error 3952. A snapshot belongs to its connection: no other connection can share it.
#pragma once

#include <optional>
#include <string>

#include "DataModule.h"

namespace ds::cli {

inline constexpr const char* SnapshotIsolationStatement =
    "SET TRANSACTION ISOLATION LEVEL SNAPSHOT";
inline constexpr const char* BeginTransactionStatement = "BEGIN TRANSACTION";
inline constexpr const char* CommitTransactionStatement = "COMMIT TRANSACTION";

// SQL Server's error for a snapshot transaction in a database that does not allow one.
inline constexpr int SnapshotNotAllowedError = 3952;

// Sets SNAPSHOT isolation for the main connection's session and begins its transaction. Throws
// DatabaseError.
void BeginSnapshot(DataModule& dm);

// Commits the transaction (it wrote nothing; the commit ends the snapshot). Throws DatabaseError.
void CommitSnapshot(DataModule& dm);

// The line for a failure of the snapshot's first read: for error 3952 one that names the
// setting and how to turn it on, for `database`; nullopt for any other failure.
std::optional<std::string> SnapshotRefusal(const DatabaseError& failure,
                                           const std::string& database);

}  // namespace ds::cli
