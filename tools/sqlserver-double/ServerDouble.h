// The simulated SQL Server: it checks logins and answers exactly the statement texts that the
// tool sends, from a fixture, the way SQL Server would; any other text is refused with SQL
// Server's syntax error. It knows nothing of the engine seam's sessions, so a protocol server
// can serve the same logic. Immutable once built, so it may be used from several threads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ColumnType.h"
#include "ConnectionString.h"
#include "FixtureModel.h"
#include "SqlEngine.h"

namespace ds {

struct ServerCatalog;

// The rows of a result, pulled one at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Fills `row` (resized to the column count, its buffers reused) and returns true, or returns
    // false past the last row.
    virtual bool next(std::vector<SqlValue>& row) = 0;
};

struct QueryResult {
    std::vector<SqlColumn> columns;   // as the ODBC driver describes them
    std::vector<ColumnType> types;    // the SQL Server types behind them
    std::unique_ptr<RowSource> rows;  // never null
};

// What a session keeps between its statements: the isolation level it set and the transactions
// it began (@@TRANCOUNT).
struct SessionState {
    bool snapshotIsolation = false;  // SET TRANSACTION ISOLATION LEVEL SNAPSHOT
    int transactions = 0;
};

// Who logged in, and the database the session starts in.
struct ServerLogin {
    std::string login;     // empty for integrated security
    std::string database;  // as the server spells it
};

class ServerDouble {
public:
    // Checks the fixture (names unique per schema, foreign keys pointing at existing tables and
    // columns, one identity column at most, row widths and value types). Throws FixtureError.
    explicit ServerDouble(ServerFixture fixture);
    ~ServerDouble();
    ServerDouble(const ServerDouble&) = delete;
    ServerDouble& operator=(const ServerDouble&) = delete;

    static std::shared_ptr<const ServerDouble> fromJson(const nlohmann::json& json);
    static std::shared_ptr<const ServerDouble> fromJsonText(std::string_view jsonText);
    static std::shared_ptr<const ServerDouble> fromFile(const std::filesystem::path& file);

    // Checks Provider, Data Source, the credentials and Initial Catalog as SQLOLEDB and SQL
    // Server would. Throws DatabaseError with SQL Server's message, SQLSTATE and error number;
    // no message holds the password.
    ServerLogin login(const ConnectionString& settings) const;

    // Runs `commandText` ("?" markers, one parameter per marker) in `database`, in a session
    // of its own at READ COMMITTED without a transaction. Throws DatabaseError: 102 for a text
    // the tool never sends, 208 for an unknown table, 1038 for an empty identifier, 07002 for a
    // wrong parameter count.
    QueryResult execute(std::string_view database, std::string_view commandText,
                        const SqlParameters& parameters) const;
    // The same in `session`, which SET TRANSACTION ISOLATION LEVEL SNAPSHOT, BEGIN TRANSACTION
    // and COMMIT TRANSACTION change (a result without columns); once a transaction at SNAPSHOT
    // isolation is open, every other statement of a database that does not allow snapshot
    // isolation fails with 3952, and COMMIT without a transaction with 3902.
    QueryResult execute(SessionState& session, std::string_view database,
                        std::string_view commandText, const SqlParameters& parameters) const;

    const std::string& serverName() const;
    // master, tempdb, model, msdb, then the fixture's databases.
    std::vector<std::string> databaseNames() const;

private:
    std::unique_ptr<ServerCatalog> catalog_;
};

}  // namespace ds
