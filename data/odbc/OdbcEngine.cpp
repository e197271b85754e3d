/*
 * Opens sessions over ODBC connections that share one environment and one statement registry.
 * connect() first translates its settings against the installed drivers' names, then takes the
 * same path as connectOdbc(): open() makes a connection object, connects it and hands it to a
 * session. The session's execute() builds a cursor on that connection.
 */
#include "OdbcEngine.h"

#include "OdbcConnectionString.h"
#include "OdbcCursor.h"
#include "OdbcHandles.h"

namespace ds {

namespace {

class OdbcSession final : public SqlSession {
public:
    explicit OdbcSession(std::shared_ptr<OdbcConnection> connection)
        : connection_(std::move(connection)) {}

    // Each statement gets a handle of its own, which keeps the connection alive while its cursor
    // is read.
    std::unique_ptr<SqlCursor> execute(const std::string& commandText,
                                       const SqlParameters& parameters) override {
        return std::make_unique<OdbcCursor>(connection_, commandText, parameters);
    }

private:
    std::shared_ptr<OdbcConnection> connection_;
};

}  // namespace

OdbcEngine::OdbcEngine(OdbcTimeouts timeouts)
    : statements_(std::make_shared<OdbcStatementRegistry>()), timeouts_(timeouts) {}
OdbcEngine::~OdbcEngine() = default;

std::shared_ptr<const OdbcEnvironment> OdbcEngine::environment() {
    const std::lock_guard lock(environmentMutex_);
    // Tested under the lock, so that connects racing on first use share one environment. If its
    // constructor throws, the pointer stays null and the next call tries again.
    if (!environment_) {
        environment_ = std::make_shared<const OdbcEnvironment>();
    }
    return environment_;
}

std::vector<std::string> OdbcEngine::installedDrivers() {
    return environment()->driverNames();
}

void OdbcEngine::cancelStatements() noexcept {
    statements_->cancelAll();
}

void OdbcEngine::resumeStatements() noexcept {
    statements_->resume();
}

std::shared_ptr<SqlSession> OdbcEngine::connect(const ConnectionString& settings) {
    const OdbcConnectSettings odbc = TranslateConnectionString(settings, installedDrivers());
    // A copy, so that one string's login timeout does not carry over to later connects: with 15
    // here and 40 in the string, this login waits 40 seconds, or 15 when stringSetsLogin is false.
    OdbcTimeouts timeouts = timeouts_;
    if (odbc.loginTimeout && timeouts.stringSetsLogin) {
        timeouts.login = *odbc.loginTimeout;
    }
    return open(odbc.connectionString, timeouts);
}

std::shared_ptr<SqlSession> OdbcEngine::connectOdbc(const std::string& odbcConnectionString) {
    return open(odbcConnectionString, timeouts_);
}

std::shared_ptr<SqlSession> OdbcEngine::open(const std::string& odbcConnectionString,
                                             const OdbcTimeouts& timeouts) {
    auto connection = std::make_shared<OdbcConnection>(environment(), statements_, timeouts);
    connection->connect(odbcConnectionString);
    return std::make_shared<OdbcSession>(std::move(connection));
}

}  // namespace ds
