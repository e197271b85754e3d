// The test double as an engine of the data module: sessions on a shared ServerDouble, with cues
// that make statements fail or the connection drop, and a log of what was sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ServerDouble.h"
#include "SqlEngine.h"

namespace ds {

class DoubleEngine final : public SqlEngine {
public:
    explicit DoubleEngine(std::shared_ptr<const ServerDouble> server);
    ~DoubleEngine() override;

    // Logs in as ServerDouble::login does; while the connection is lost, fails as an
    // unreachable server; while connects are stalled, waits. Throws DatabaseError.
    std::shared_ptr<SqlSession> connect(const ConnectionString& settings) override;

    // As a driver does: every statement running now fails with "Operation canceled" (HY008),
    // a stalled one included, and so does every later one until resumeStatements().
    void cancelStatements() noexcept override;
    void resumeStatements() noexcept override;

    // A server that stops answering: every later statement whose text contains `fragment` is
    // logged and then waits, until cancelStatements() fails it or clearStalls() lets it run.
    void stallStatementsContaining(std::string fragment);
    // Every later connect waits until clearStalls() (a login cannot be cancelled).
    void stallConnects();
    void clearStalls();
    // Statements and connects waiting on a stall now.
    std::size_t stalledCount() const;

    // Every later statement whose text contains `fragment` fails with DatabaseError(message,
    // "42000", 50000), on every session, until clearFailures().
    void failStatementsContaining(std::string fragment, std::string message);
    void clearFailures();

    // After `statements` more statements have succeeded, the connection is lost: every
    // statement on every session, and every fetch of a cursor still open, fails with
    // "Communication link failure" (08S01), and connecting fails as an unreachable server.
    void loseConnectionAfter(std::size_t statements);
    // The same, counted in rows fetched from any cursor: `rows` more rows are delivered.
    void loseConnectionAfterRows(std::uint64_t rows);
    // Ends a loss (and cancels a pending one); sessions opened before it work again.
    void restoreConnection();
    bool connectionLost() const;

    // Every command text sent to a session, in order, whether it succeeded or not.
    std::vector<std::string> statementLog() const;
    // The parameters sent with each entry of the log.
    std::vector<SqlParameters> parameterLog() const;
    void clearStatementLog();
    // Successful connects so far.
    std::size_t connectCount() const;

    const ServerDouble& server() const { return *server_; }

private:
    struct State;
    class Session;
    class Cursor;

    std::shared_ptr<const ServerDouble> server_;
    std::shared_ptr<State> state_;
};

}  // namespace ds
