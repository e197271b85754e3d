// The data module: the main connection and the three reusable queries through which the tool
// reads the database, with the text helpers that every command shares.
#pragma once

#include <memory>

#include "DatabaseError.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "FieldKind.h"
#include "MessageSink.h"
#include "ProgressSink.h"
#include "SqlEngine.h"
#include "TextHelpers.h"

namespace ds {

class DataModule {
public:
    // The engine outlives the data module.
    explicit DataModule(SqlEngine& engine)
        : connection(engine),
          tableQuery(connection),
          columnQuery(connection),
          rowQuery(connection) {}
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;

    // A new query on the main connection, for the commands that need queries of their own.
    std::unique_ptr<DbQuery> createQuery() { return std::make_unique<DbQuery>(connection); }

    SqlEngine& engine() const { return connection.engine(); }

    DbConnection connection;
    DbQuery tableQuery;
    DbQuery columnQuery;
    DbQuery rowQuery;
};

}  // namespace ds
