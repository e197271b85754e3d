// The one error type of database work: an engine's diagnostics, or a data-module rule broken.
#pragma once

#include <stdexcept>
#include <string>

namespace ds {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, std::string sqlState = {},
                           int nativeError = 0)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeError_(nativeError) {}

    const std::string& sqlState() const { return sqlState_; }
    int nativeError() const { return nativeError_; }

private:
    std::string sqlState_;
    int nativeError_;
};

// A database failure met while a command worked on one table (its rows could not be read, the
// connection was lost in the middle): the failure itself, its SQLSTATE and native error kept,
// with the table it happened on named in front of its message.
class TableError : public DatabaseError {
public:
    // `table` as the statements name it ("[Orders]", "[Sales].[Orders]").
    TableError(std::string table, const DatabaseError& failure)
        : DatabaseError("table " + table + ": " + failure.what(), failure.sqlState(),
                        failure.nativeError()),
          table_(std::move(table)) {}

    const std::string& table() const { return table_; }

private:
    std::string table_;
};

}  // namespace ds
