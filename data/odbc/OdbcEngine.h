// The engine that the program uses against a real SQL Server: the unixODBC driver manager with
// whichever SQL Server ODBC driver is installed.
//
// Text crosses the ODBC interface as UTF-16 (the "W" functions, SQL_C_WCHAR). The SQL Server
// drivers take it as it is. For a driver without a Unicode interface (SQLite's, in the tests) the
// driver manager converts statement text and names through UCS-2 and the locale's character
// set, so such a driver sees characters beyond U+FFFF in statement text garbled; parameter
// values and result values are converted by the driver itself and arrive whole.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OdbcHandles.h"
#include "SqlEngine.h"

namespace ds {

class OdbcStatementRegistry;

class OdbcEngine final : public SqlEngine {
public:
    // `timeouts`: how long connecting and each statement may wait for the server (15 s and
    // 30 s unless given); past them the command fails with the driver's timeout error.
    explicit OdbcEngine(OdbcTimeouts timeouts = {});
    ~OdbcEngine() override;
    OdbcEngine(const OdbcEngine&) = delete;
    OdbcEngine& operator=(const OdbcEngine&) = delete;

    // Translates the tool's connection string for the installed SQL Server driver (see
    // TranslateConnectionString) and connects without prompting, with the string's login
    // timeout where it sets one. Throws DatabaseError: the string refused, no driver installed,
    // or the driver's message when the server cannot be reached or the login or database is
    // refused, as the driver worded it; a driver's message that quotes the connection string is
    // not shown (ThrowConnectError).
    std::shared_ptr<SqlSession> connect(const ConnectionString& settings) override;

    // Connects with an ODBC connection string as it is. Throws DatabaseError as connect().
    std::shared_ptr<SqlSession> connectOdbc(const std::string& odbcConnectionString);

    // Names of the installed ODBC drivers. Throws DatabaseError.
    std::vector<std::string> installedDrivers();

    // Cancels the statements running on this engine's connections (their calls fail with the
    // driver's "operation canceled") and refuses every later statement until resumeStatements().
    // Safe to call from any thread while the engine exists: the command line's Ctrl-C and the
    // window's Esc.
    void cancelStatements() noexcept override;
    void resumeStatements() noexcept override;

private:
    std::shared_ptr<const OdbcEnvironment> environment();
    std::shared_ptr<SqlSession> open(const std::string& odbcConnectionString,
                                     const OdbcTimeouts& timeouts);

    // Allocated on first use, so that a broken driver manager fails a connect, not start-up;
    // connects on several threads share it.
    std::mutex environmentMutex_;
    std::shared_ptr<const OdbcEnvironment> environment_;
    // Made with the engine, so that another thread may use it at any time.
    const std::shared_ptr<OdbcStatementRegistry> statements_;
    OdbcTimeouts timeouts_;
};

}  // namespace ds
