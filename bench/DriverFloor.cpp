/*
 * Runs a select over a table and pulls its values across the ODBC driver into buffers that are
 * overwritten, so only the row count comes out. Each read goes through Connect and then Open,
 * which executes the query and records a C type and size per column. From there the paths part:
 * FetchWithGetData asks for values one at a time after each SQLFetch, while ReadWithBoundArrays
 * binds its buffers first and lets SQLFetch fill them. Failed calls that are checked leave through
 * ThrowOdbcError.
 */
#include "DriverFloor.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <vector>

#include "OdbcError.h"
#include "OdbcHandles.h"

namespace ds::bench {

namespace {

SQLSMALLINT NaturalCType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return SQL_C_SBIGINT;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return SQL_C_DOUBLE;
        case SQL_TYPE_DATE:
            return SQL_C_TYPE_DATE;
        case SQL_TYPE_TIMESTAMP:
            return SQL_C_TYPE_TIMESTAMP;
        case SQL_GUID:
            return SQL_C_GUID;
        // Decimals travel as text, which keeps their exact digits without a numeric structure.
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return SQL_C_CHAR;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return SQL_C_BINARY;
        // Character types land here, and so does any type not listed above, such as SQL_TYPE_TIME.
        default:
            return SQL_C_WCHAR;
    }
}

// An executed query with its columns in result order: cTypes[c] and sizes[c] belong to ODBC column
// c + 1. Members are destroyed in reverse, so the statement goes before this reference to its
// connection.
struct OpenRead {
    std::shared_ptr<OdbcConnection> connection;
    std::unique_ptr<OdbcStatement> statement;
    std::vector<SQLSMALLINT> cTypes;
    std::vector<SQLULEN> sizes;
};

std::shared_ptr<OdbcConnection> Connect(const std::string& odbcConnectionString) {
    auto connection = std::make_shared<OdbcConnection>(std::make_shared<const OdbcEnvironment>());
    connection->connect(odbcConnectionString);
    return connection;
}

OpenRead Open(std::shared_ptr<OdbcConnection> connection, const std::string& table,
              std::size_t arrayRows) {
    OpenRead read;
    read.connection = std::move(connection);
    // The parameter has been moved from, so the statement must take the connection from `read`.
    read.statement = std::make_unique<OdbcStatement>(read.connection);
    SQLHSTMT statement = read.statement->get();
    // The attribute's value is passed in the pointer argument itself; a count of 1 keeps ODBC's
    // default of one row per fetch.
    if (arrayRows > 1 &&
        !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE,
                                      reinterpret_cast<SQLPOINTER>(arrayRows), 0))) {
        ThrowOdbcError(SQL_HANDLE_STMT, statement, "Setting the row array size");
    }
    std::string text = "select * from [" + table + "]";
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(text.data()),
                                     static_cast<SQLINTEGER>(text.size())))) {
        ThrowOdbcError(SQL_HANDLE_STMT, statement, "Running the query");
    }
    SQLSMALLINT count = 0;
    SQLNumResultCols(statement, &count);
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(statement, i, name, sizeof name, &nameLength, &type,
                                          &size, &digits, &nullable))) {
            ThrowOdbcError(SQL_HANDLE_STMT, statement, "Describing the result");
        }
        read.cTypes.push_back(NaturalCType(type));
        read.sizes.push_back(size);
    }
    return read;
}

std::uint64_t FetchWithGetData(const OpenRead& read) {
    SQLHSTMT statement = read.statement->get();
    std::vector<char> buffer(64 * 1024);
    std::uint64_t rows = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA) {
            return rows;
        }
        if (!SQL_SUCCEEDED(rc)) {
            ThrowOdbcError(SQL_HANDLE_STMT, statement, "Reading a row");
        }
        ++rows;
        // Columns are read in ascending order, the only order that every ODBC driver supports for
        // SQLGetData.
        for (std::size_t c = 0; c < read.cTypes.size(); ++c) {
            SQLRETURN part = SQL_SUCCESS_WITH_INFO;
            // Long values come in parts until the driver reports the last one.
            while (part == SQL_SUCCESS_WITH_INFO) {
                // SQLGetData needs an indicator to report a NULL; without one, a NULL value is an
                // error.
                SQLLEN indicator = 0;
                // Each call continues where the last stopped: 150,000 bytes of binary arrive as
                // 65,536, 65,536 and 18,928, and the last call's SQL_SUCCESS ends the loop.
                part = SQLGetData(statement, static_cast<SQLUSMALLINT>(c + 1), read.cTypes[c],
                                  buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
                if (!SQL_SUCCEEDED(part) && part != SQL_NO_DATA) {
                    ThrowOdbcError(SQL_HANDLE_STMT, statement, "Reading a value");
                }
            }
        }
    }
}

}  // namespace

std::uint64_t ReadWithGetData(const std::string& odbcConnectionString, const std::string& table) {
    return FetchWithGetData(Open(Connect(odbcConnectionString), table, 1));
}

std::uint64_t ReadTablesWithGetData(const std::string& odbcConnectionString,
                                    const std::vector<std::string>& tables) {
    const std::shared_ptr<OdbcConnection> connection = Connect(odbcConnectionString);
    std::uint64_t rows = 0;
    for (const std::string& table : tables) {
        // The temporary OpenRead dies at the end of this statement, so one table's statement is
        // gone before the next opens on the shared connection.
        rows += FetchWithGetData(Open(connection, table, 1));
    }
    return rows;
}

std::uint64_t ReadWithBoundArrays(const std::string& odbcConnectionString, const std::string& table,
                                  std::size_t arrayRows) {
    OpenRead read = Open(Connect(odbcConnectionString), table, arrayRows);
    SQLHSTMT statement = read.statement->get();
    // The driver writes here on every SQLFetch, so the variable must outlive the loop below.
    SQLULEN fetched = 0;
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    std::vector<std::vector<char>> values(read.cTypes.size());
    std::vector<std::vector<SQLLEN>> indicators(read.cTypes.size());
    for (std::size_t c = 0; c < read.cTypes.size(); ++c) {
        // Enough for the fixed-size C types, the largest of which take 16 bytes.
        SQLLEN width = 32;
        if (read.cTypes[c] == SQL_C_WCHAR || read.cTypes[c] == SQL_C_CHAR ||
            read.cTypes[c] == SQL_C_BINARY) {
            // A size of 0 means the driver gave no length. Such columns and those over 4000 get
            // (4000 + 1) * 2 = 8002 bytes a value, a size of 50 gets 102; longer values are cut,
            // which still counts as success.
            const SQLULEN size = read.sizes[c] == 0 || read.sizes[c] > 4000 ? 4000 : read.sizes[c];
            width = static_cast<SQLLEN>((size + 1) * 2);
        }
        // The driver fills up to `arrayRows` slots per fetch, so this must be the count given to
        // Open, and the buffers must not be resized once bound.
        values[c].resize(static_cast<std::size_t>(width) * arrayRows);
        indicators[c].resize(arrayRows);
        if (!SQL_SUCCEEDED(SQLBindCol(statement, static_cast<SQLUSMALLINT>(c + 1), read.cTypes[c],
                                      values[c].data(), width, indicators[c].data()))) {
            ThrowOdbcError(SQL_HANDLE_STMT, statement, "Binding a column");
        }
    }
    std::uint64_t rows = 0;
    for (;;) {
        const SQLRETURN rc = SQLFetch(statement);
        if (rc == SQL_NO_DATA) {
            return rows;
        }
        if (!SQL_SUCCEEDED(rc)) {
            ThrowOdbcError(SQL_HANDLE_STMT, statement, "Reading rows");
        }
        // The last array may be partly filled: 1000 rows in arrays of 256 add 256 three times,
        // then 232.
        rows += fetched;
    }
}

}  // namespace ds::bench
