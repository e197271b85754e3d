// One owner per ODBC handle. Destructors free quietly and never throw; the explicit close()
// calls report failures. A child keeps its parent alive, so a statement stays usable for as long
// as it exists, whatever else is released first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OdbcStatementRegistry.h"

namespace ds {

// An allocated handle of one type (SQL_HANDLE_ENV, _DBC or _STMT), freed with SQLFreeHandle.
class OdbcHandle {
public:
    // Allocates a handle under `parent` (null for an environment). Throws OdbcError.
    OdbcHandle(short type, void* parent);
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;
    ~OdbcHandle();

    void* get() const { return handle_; }
    short type() const { return type_; }

private:
    short type_;
    void* handle_ = nullptr;
};

// The ODBC environment, declared as an ODBC 3 application.
class OdbcEnvironment {
public:
    // Throws OdbcError.
    OdbcEnvironment();

    void* get() const { return handle_.get(); }

    // Names of the installed drivers, as SQLDrivers lists them. Throws OdbcError.
    std::vector<std::string> driverNames() const;

private:
    OdbcHandle handle_;
};

// How long the driver waits for the server, in seconds; 0 waits for ever.
struct OdbcTimeouts {
    unsigned long login = 15;      // connecting and logging in
    unsigned long statement = 30;  // each answer of a statement, the rows' too
    // Whether a connection string's own login timeout (Connect Timeout) wins over `login`; a
    // login timeout the user gave for the run wins over the string's.
    bool stringSetsLogin = true;
};

// A connection handle; connected once connect() has succeeded.
class OdbcConnection {
public:
    // The statements made on this connection are recorded in `statements` when given.
    explicit OdbcConnection(std::shared_ptr<const OdbcEnvironment> environment,
                            std::shared_ptr<OdbcStatementRegistry> statements = nullptr,
                            OdbcTimeouts timeouts = {});
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;
    // Disconnects quietly.
    ~OdbcConnection();

    // Connects with an ODBC connection string without ever prompting. Throws OdbcError with the
    // driver's message (ThrowConnectError: one that quotes the string is not shown).
    void connect(const std::string& connectionString);
    // Disconnects when connected. Throws OdbcError.
    void close();

    void* get() const { return handle_.get(); }
    const std::shared_ptr<OdbcStatementRegistry>& statements() const { return statements_; }
    const OdbcTimeouts& timeouts() const { return timeouts_; }

private:
    std::shared_ptr<const OdbcEnvironment> environment_;
    std::shared_ptr<OdbcStatementRegistry> statements_;
    OdbcHandle handle_;
    OdbcTimeouts timeouts_;
    bool connected_ = false;
};

// A statement handle on a connection, recorded in the connection's registry while it lives,
// with the connection's statement timeout.
class OdbcStatement {
public:
    // Throws OdbcError, or DatabaseError when the registry refuses new statements.
    explicit OdbcStatement(std::shared_ptr<OdbcConnection> connection);
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;
    ~OdbcStatement();

    // Closes the open cursor, discarding pending results. Throws OdbcError.
    void closeCursor();

    void* get() const { return handle_.get(); }
    const OdbcConnection& connection() const { return *connection_; }

private:
    std::shared_ptr<OdbcConnection> connection_;
    OdbcHandle handle_;
};

}  // namespace ds
