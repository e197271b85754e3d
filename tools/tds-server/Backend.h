// What the server serves: the logic that decides logins and statement results. The session
// only speaks the protocol around it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SqlEngine.h"
#include "Tokens.h"
#include "WireValue.h"

namespace ds::tds {

// A failure as SQL Server reports it: the session sends it as an ERROR token.
class ServerError : public std::runtime_error {
public:
    explicit ServerError(ServerMessage message)
        : std::runtime_error(message.text), message_(std::move(message)) {}
    const ServerMessage& message() const { return message_; }

private:
    ServerMessage message_;
};

// Thrown by the backend to make the session close the connection at once, without an answer.
class ConnectionDropped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by a result set to stop sending in the middle of its rows: the session sends nothing
// more of the response and waits until the client cancels it (answered as SQL Server answers an
// attention) or goes away. A server that stops answering, on cue.
class ResultStalled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One result set, read forward.
class ResultSet {
public:
    virtual ~ResultSet() = default;
    virtual const std::vector<ResultColumn>& columns() const = 0;
    // The next row into `row`; false after the last. May throw ServerError, ConnectionDropped or
    // ResultStalled.
    virtual bool next(std::vector<SqlValue>& row) = 0;
};

// The results of one statement text, in order: row counts of statements that give no rows
// (nullopt: none reported), and result sets.
struct StatementPart {
    std::unique_ptr<ResultSet> rows;     // nullptr: a statement without a result set
    std::optional<std::uint64_t> count;  // for statements without a result set
};

struct StatementResult {
    std::vector<StatementPart> parts;
};

struct LoginResult {
    std::string database;    // the database the session starts in
    std::string collation;   // its collation name (empty: the server's default)
    std::string serverName;  // the name the server gives in messages
};

// What a backend keeps of one connection between its statements (the double: the isolation
// level set and the transactions begun). Each connection has its own.
class BackendSession {
public:
    virtual ~BackendSession() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The state of a new connection; null for a backend that keeps none.
    virtual std::unique_ptr<BackendSession> openSession() { return nullptr; }
    // Throws ServerError when the login is refused (the session then closes).
    virtual LoginResult login(const std::string& user, const std::string& password,
                              const std::string& database) = 0;
    // Runs a statement text whose parameters are "?" markers. Throws ServerError or
    // ConnectionDropped.
    virtual StatementResult execute(const std::string& database, const std::string& text,
                                    const SqlParameters& parameters) = 0;
    // The same for the connection of `session` (openSession()'s, perhaps null).
    virtual StatementResult execute(BackendSession* session, const std::string& database,
                                    const std::string& text, const SqlParameters& parameters) {
        (void)session;
        return execute(database, text, parameters);
    }
};

}  // namespace ds::tds
