/*
 * Owns environment, connection and statement handles, each allocated in a constructor and freed in
 * a destructor. A connection holds its environment, and a statement its connection, through a
 * shared pointer declared before its own handle; members are destroyed in reverse order, so a
 * child handle is freed before its parent can go. connect() and close() keep connected_ in step
 * with the driver, and a statement adds itself to the connection's registry and removes itself
 * again.
 */
#include "OdbcHandles.h"

#include <climits>

#include "OdbcApi.h"

#include "OdbcError.h"
#include "OdbcText.h"

namespace ds {

namespace {

// ODBC records a failed allocation on the parent handle, so the diagnostics are read there: from
// the connection for a statement, from the environment for a connection.
short ParentType(short type) {
    return type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
}

}  // namespace

OdbcHandle::OdbcHandle(short type, void* parent) : type_(type) {
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle);
    if (!SQL_SUCCEEDED(rc)) {
        // With no parent there is no handle to read records from, so the list is empty and the
        // text says that the driver gave no reason.
        if (parent == nullptr) {
            throw OdbcError({}, "Allocating an ODBC environment");
        }
        ThrowOdbcError(ParentType(type), parent, "Allocating an ODBC handle");
    }
    handle_ = handle;
}

OdbcHandle::~OdbcHandle() {
    if (handle_ != nullptr) {
        SQLFreeHandle(type_, handle_);
    }
}

OdbcEnvironment::OdbcEnvironment() : handle_(SQL_HANDLE_ENV, nullptr) {
    // Has to come before any connection is allocated, which the driver manager refuses while the
    // version is not set. If this throws, handle_ is already complete and is still freed.
    const SQLRETURN rc = SQLSetEnvAttr(handle_.get(), SQL_ATTR_ODBC_VERSION,
                                       reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(rc)) {
        ThrowOdbcError(SQL_HANDLE_ENV, handle_.get(), "Declaring the ODBC version");
    }
}

std::vector<std::string> OdbcEnvironment::driverNames() const {
    std::vector<std::string> names;
    std::u16string name(256, u'\0');
    std::u16string attributes(1024, u'\0');
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        SQLRETURN rc =
            SQLDriversW(handle_.get(), direction, reinterpret_cast<SQLWCHAR*>(name.data()),
                        static_cast<SQLSMALLINT>(name.size()), &nameLength,
                        reinterpret_cast<SQLWCHAR*>(attributes.data()),
                        static_cast<SQLSMALLINT>(attributes.size()), &attributesLength);
        // The normal end of the list; with no driver installed it comes on the first call and the
        // result is empty.
        if (rc == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            ThrowOdbcError(SQL_HANDLE_ENV, handle_.get(), "Listing the ODBC drivers");
        }
        names.push_back(ReturnedText(name, nameLength));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// handle_ is allocated through the member environment_, because the parameter has been moved from
// by then. This relies on environment_ being declared before handle_.
OdbcConnection::OdbcConnection(std::shared_ptr<const OdbcEnvironment> environment,
                               std::shared_ptr<OdbcStatementRegistry> statements,
                               OdbcTimeouts timeouts)
    : environment_(std::move(environment)),
      statements_(std::move(statements)),
      handle_(SQL_HANDLE_DBC, environment_->get()),
      timeouts_(timeouts) {}

OdbcConnection::~OdbcConnection() {
    // ODBC does not free a connection handle that is still connected, and handle_ is freed right
    // after this body.
    if (connected_) {
        SQLDisconnect(handle_.get());
    }
}

void OdbcConnection::connect(const std::string& connectionString) {
    if (connected_) {
        close();
    }
    std::u16string wide = ToUtf16(connectionString);
    // The length is passed as a SQLSMALLINT and counts UTF-16 units, so 32767 is the most that
    // fits; 40000 would arrive as -25536.
    if (wide.size() > SHRT_MAX) {
        throw DatabaseError("The ODBC connection string is too long");
    }
    // A server that accepts the connection but never answers ends the login with the driver's
    // timeout error instead of blocking for ever. A driver that cannot time out is used as is.
    (void)SQLSetConnectAttr(handle_.get(), SQL_ATTR_LOGIN_TIMEOUT,
                            reinterpret_cast<SQLPOINTER>(timeouts_.login), 0);
    const SQLRETURN rc = SQLDriverConnectW(
        handle_.get(), nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
        static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        ThrowConnectError(handle_.get(), connectionString);
    }
    connected_ = true;
}

void OdbcConnection::close() {
    if (!connected_) {
        return;
    }
    const SQLRETURN rc = SQLDisconnect(handle_.get());
    // On failure connected_ stays true, so a connect() that came through here stops before it
    // reconnects, and the destructor tries to disconnect again.
    if (!SQL_SUCCEEDED(rc)) {
        ThrowOdbcError(SQL_HANDLE_DBC, handle_.get(), "Disconnecting");
    }
    connected_ = false;
}

OdbcStatement::OdbcStatement(std::shared_ptr<OdbcConnection> connection)
    : connection_(std::move(connection)), handle_(SQL_HANDLE_STMT, connection_->get()) {
    // A statement whose answer stops coming (a blocked or stalled server) ends with the driver's
    // timeout error. A driver that cannot time out is used as is.
    (void)SQLSetStmtAttr(handle_.get(), SQL_ATTR_QUERY_TIMEOUT,
                         reinterpret_cast<SQLPOINTER>(connection_->timeouts().statement), 0);
    // Comes last, when the handle exists. If add() throws, the destructor does not run, but
    // handle_ still frees itself.
    if (const auto& statements = connection_->statements()) {
        statements->add(handle_.get());
    }
}

OdbcStatement::~OdbcStatement() {
    // Removed while the handle is still valid, as handle_ is freed only after this body; otherwise
    // cancelAll() could meet a freed handle.
    if (const auto& statements = connection_->statements()) {
        statements->remove(handle_.get());
    }
}

void OdbcStatement::closeCursor() {
    // SQL_CLOSE also succeeds when no cursor is open, and it leaves the handle and its bindings in
    // place for another run.
    const SQLRETURN rc = SQLFreeStmt(handle_.get(), SQL_CLOSE);
    if (!SQL_SUCCEEDED(rc)) {
        ThrowOdbcError(SQL_HANDLE_STMT, handle_.get(), "Closing the result");
    }
}

}  // namespace ds
