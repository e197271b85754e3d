/*
 * Brackets a run's reads in a snapshot transaction by sending fixed statements one at a time, and
 * turns the server's refusal of such a transaction into a message for the user.
 */
#include "SnapshotTransaction.h"

#include <memory>
#include <optional>

#include "CliText.h"
#include "TextHelpers.h"

namespace ds::cli {

namespace {

// The isolation level and the transaction belong to the connection's session, so they outlast the
// query object that set them.
void Run(DataModule& dm, std::string_view statement) {
    const std::unique_ptr<DbQuery> query = dm.createQuery();
    query->setSql({statement});
    query->open();
    query->close();
}

}  // namespace

void BeginSnapshot(DataModule& dm) {
    // The level comes first: SQL Server does not let a transaction begun at another level switch
    // to SNAPSHOT.
    Run(dm, SnapshotIsolationStatement);
    Run(dm, BeginTransactionStatement);
}

void CommitSnapshot(DataModule& dm) {
    Run(dm, CommitTransactionStatement);
}

std::optional<std::string> SnapshotRefusal(const DatabaseError& failure,
                                           const std::string& database) {
    // Any other error gives nullopt, leaving its wording to the caller.
    if (failure.nativeError() != SnapshotNotAllowedError) {
        return std::nullopt;
    }
    const std::string name = database.empty() ? std::string("DATABASE") : QuoteName(database);
    return "--snapshot: " + Tr("the database {0} does not allow snapshot isolation (its setting "
                               "ALLOW_SNAPSHOT_ISOLATION is OFF); ALTER DATABASE {0} SET "
                               "ALLOW_SNAPSHOT_ISOLATION ON "
                               "allows it, or leave out --snapshot. The server said: {1}",
                               {name, failure.what()});
}

}  // namespace ds::cli
