#include "DoubleEngine.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "SqlErrors.h"

namespace ds {

// Shared by the engine, its sessions and their cursors, which may outlive the engine.
struct DoubleEngine::State {
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> failures;  // fragment, message
    bool lost = false;
    std::optional<std::size_t> statementsBeforeLoss;
    std::optional<std::uint64_t> rowsBeforeLoss;
    std::vector<std::string> log;
    std::vector<SqlParameters> parameters;
    std::size_t connects = 0;
    // Stalls and cancels.
    std::condition_variable changed;
    std::vector<std::string> stallFragments;
    bool connectsStalled = false;
    bool cancelled = false;
    std::size_t stalled = 0;

    static void ThrowCanceled() { throw DatabaseError("Operation canceled", "HY008"); }

    // Waits while `stalls` holds, until a cancel (which throws) or clearStalls().
    template <typename Stalls>
    void waitWhile(std::unique_lock<std::mutex>& lock, Stalls stalls, bool cancellable) {
        if (!stalls()) {
            return;
        }
        ++stalled;
        changed.notify_all();
        changed.wait(lock, [&] { return !stalls() || (cancellable && cancelled); });
        --stalled;
        if (cancellable && cancelled) {
            ThrowCanceled();
        }
    }

    // Called before a statement runs: logs it and throws when it must fail.
    void beginStatement(const std::string& text, const SqlParameters& values) {
        std::unique_lock lock(mutex);
        log.push_back(text);
        parameters.push_back(values);
        if (cancelled) {
            ThrowCanceled();
        }
        waitWhile(
            lock,
            [&] {
                for (const std::string& fragment : stallFragments) {
                    if (text.find(fragment) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            true);
        if (statementsBeforeLoss && *statementsBeforeLoss == 0) {
            statementsBeforeLoss.reset();
            lost = true;
        }
        if (lost) {
            throw CommunicationLinkFailure();
        }
        for (const auto& [fragment, message] : failures) {
            if (text.find(fragment) != std::string::npos) {
                throw DatabaseError(message, "42000", 50000);
            }
        }
    }

    void statementSucceeded() {
        std::lock_guard lock(mutex);
        if (statementsBeforeLoss) {
            --*statementsBeforeLoss;
        }
    }

    // Called before a row is fetched.
    void beginFetch() {
        std::lock_guard lock(mutex);
        if (rowsBeforeLoss && *rowsBeforeLoss == 0) {
            rowsBeforeLoss.reset();
            lost = true;
        }
        if (lost) {
            throw CommunicationLinkFailure();
        }
    }

    void rowFetched() {
        std::lock_guard lock(mutex);
        if (rowsBeforeLoss) {
            --*rowsBeforeLoss;
        }
    }
};

class DoubleEngine::Cursor final : public SqlCursor {
public:
    Cursor(std::shared_ptr<State> state, QueryResult result)
        : state_(std::move(state)), result_(std::move(result)) {}

    const std::vector<SqlColumn>& columns() const override { return result_.columns; }

    bool fetch(std::vector<SqlValue>& row) override {
        if (done_) {
            return false;
        }
        state_->beginFetch();
        row.resize(result_.columns.size());
        if (!result_.rows->next(row)) {
            done_ = true;
            return false;
        }
        state_->rowFetched();
        return true;
    }

private:
    std::shared_ptr<State> state_;
    QueryResult result_;
    bool done_ = false;
};

class DoubleEngine::Session final : public SqlSession {
public:
    Session(std::shared_ptr<const ServerDouble> server, std::shared_ptr<State> state,
            ServerLogin login)
        : server_(std::move(server)), state_(std::move(state)), login_(std::move(login)) {}

    std::unique_ptr<SqlCursor> execute(const std::string& commandText,
                                       const SqlParameters& parameters) override {
        state_->beginStatement(commandText, parameters);
        QueryResult result = server_->execute(session_, login_.database, commandText, parameters);
        state_->statementSucceeded();
        return std::make_unique<Cursor>(state_, std::move(result));
    }

private:
    std::shared_ptr<const ServerDouble> server_;
    std::shared_ptr<State> state_;
    ServerLogin login_;
    SessionState session_;
};

DoubleEngine::DoubleEngine(std::shared_ptr<const ServerDouble> server)
    : server_(std::move(server)), state_(std::make_shared<State>()) {}

DoubleEngine::~DoubleEngine() = default;

std::shared_ptr<SqlSession> DoubleEngine::connect(const ConnectionString& settings) {
    {
        std::unique_lock lock(state_->mutex);
        state_->waitWhile(
            lock, [this] { return state_->connectsStalled; }, false);
        if (state_->lost) {
            throw ServerNotFound();
        }
    }
    ServerLogin login = server_->login(settings);
    std::lock_guard lock(state_->mutex);
    ++state_->connects;
    return std::make_shared<Session>(server_, state_, std::move(login));
}

void DoubleEngine::cancelStatements() noexcept {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    state_->changed.notify_all();
}

void DoubleEngine::resumeStatements() noexcept {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = false;
}

void DoubleEngine::stallStatementsContaining(std::string fragment) {
    std::lock_guard lock(state_->mutex);
    state_->stallFragments.push_back(std::move(fragment));
}

void DoubleEngine::stallConnects() {
    std::lock_guard lock(state_->mutex);
    state_->connectsStalled = true;
}

void DoubleEngine::clearStalls() {
    std::lock_guard lock(state_->mutex);
    state_->stallFragments.clear();
    state_->connectsStalled = false;
    state_->changed.notify_all();
}

std::size_t DoubleEngine::stalledCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->stalled;
}

void DoubleEngine::failStatementsContaining(std::string fragment, std::string message) {
    std::lock_guard lock(state_->mutex);
    state_->failures.emplace_back(std::move(fragment), std::move(message));
}

void DoubleEngine::clearFailures() {
    std::lock_guard lock(state_->mutex);
    state_->failures.clear();
}

void DoubleEngine::loseConnectionAfter(std::size_t statements) {
    std::lock_guard lock(state_->mutex);
    state_->statementsBeforeLoss = statements;
}

void DoubleEngine::loseConnectionAfterRows(std::uint64_t rows) {
    std::lock_guard lock(state_->mutex);
    state_->rowsBeforeLoss = rows;
}

void DoubleEngine::restoreConnection() {
    std::lock_guard lock(state_->mutex);
    state_->lost = false;
    state_->statementsBeforeLoss.reset();
    state_->rowsBeforeLoss.reset();
}

bool DoubleEngine::connectionLost() const {
    std::lock_guard lock(state_->mutex);
    return state_->lost;
}

std::vector<std::string> DoubleEngine::statementLog() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

std::vector<SqlParameters> DoubleEngine::parameterLog() const {
    std::lock_guard lock(state_->mutex);
    return state_->parameters;
}

void DoubleEngine::clearStatementLog() {
    std::lock_guard lock(state_->mutex);
    state_->log.clear();
    state_->parameters.clear();
}

std::size_t DoubleEngine::connectCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->connects;
}

}  // namespace ds
