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

class TDM {
public:
    // The engine outlives the data module.
    explicit TDM(SqlEngine& engine)
        : ADOConnection1(engine),
          ADO_table(ADOConnection1),
          ADO_column(ADOConnection1),
          ADO_data(ADOConnection1) {}
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // A new query on the main connection, for the commands that need queries of their own.
    std::unique_ptr<DbQuery> createQuery() { return std::make_unique<DbQuery>(ADOConnection1); }

    SqlEngine& engine() const { return ADOConnection1.engine(); }

    DbConnection ADOConnection1;
    DbQuery ADO_table;
    DbQuery ADO_column;
    DbQuery ADO_data;
};

}  // namespace ds
