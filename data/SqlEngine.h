// The seam between the data module and a database engine: the ODBC engine in production, the
// SQL Server double of tools/sqlserver-double.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConnectionString.h"
#include "RawRowDecoder.h"
#include "SqlValue.h"

namespace ds {

// One result set, read forward one row at a time.
class SqlCursor {
public:
    virtual ~SqlCursor() = default;

    virtual const std::vector<SqlColumn>& columns() const = 0;

    // Reads the next row into `row` (resized to the number of columns, its buffers reused) and
    // returns true; returns false once past the last row. Throws DatabaseError on failure.
    virtual bool fetch(std::vector<SqlValue>& row) = 0;

    // How fetchRaw() gave the next row.
    enum class RowRead { Nothing, Raw, Values };

    // Reads the next row as fetch() does; Nothing once past the last row. A cursor with a
    // rawDecoder() may copy the row into `room` in the form its driver gave it, setting `rawSize`
    // to the bytes it wrote (Raw), which leaves the making of its values to the decoder; a row
    // that does not fit, or any row of a cursor without a decoder, is read into `row` (Values).
    virtual RowRead fetchRaw(RawRowRoom room, std::size_t& rawSize, std::vector<SqlValue>& row);
    // Makes the raw rows of fetchRaw() into values, on any thread, also while the cursor reads
    // on. Null for an engine that copies none.
    virtual std::shared_ptr<const RawRowDecoder> rawDecoder() const { return nullptr; }
};

using SqlParameters = std::vector<std::optional<std::string>>;

// One open connection.
class SqlSession {
public:
    virtual ~SqlSession() = default;

    // Runs a command text whose parameters are "?" markers, given one text value per marker in
    // order (nullopt for NULL). Returns the first result set of the batch, skipping results that
    // only carry row counts; a batch without a result set gives a cursor without columns.
    // The session stays usable while the cursor is alive only where the engine says so; the data
    // module reads a result whole before it runs another statement, unless a query asks for
    // forward-only reading. Throws DatabaseError with the server's or driver's message.
    virtual std::unique_ptr<SqlCursor> execute(const std::string& commandText,
                                               const SqlParameters& parameters) = 0;
};

class SqlEngine {
public:
    virtual ~SqlEngine() = default;

    // Connects without ever prompting. Throws DatabaseError when the server cannot be reached,
    // the login or the database is refused, or the settings name no server. May be called from
    // several threads at once.
    virtual std::shared_ptr<SqlSession> connect(const ConnectionString& settings) = 0;

    // Cancels the statements running on this engine's sessions (their calls fail with the
    // driver's "operation canceled") and refuses every statement started after it, until
    // resumeStatements(). Safe from any thread. An engine that cannot cancel does nothing.
    virtual void cancelStatements() noexcept {}
    // Lets statements start again after cancelStatements().
    virtual void resumeStatements() noexcept {}
};

}  // namespace ds
