// An engine in front of another whose connects can be given up. A statement can be cancelled
// while it waits for the server; a connect cannot (the driver waits until its login timeout), so
// each connect runs on a thread of its own while the caller waits for it, and
// cancelStatements() makes the waiting caller fail at once. The window uses it so that Esc ends
// every command promptly, a stalled login included.
//
// Threads: the caller's thread waits; the connect's thread makes the one call into the inner
// engine and hands the session (or the failure) back. A connect given up ends by itself in the
// background; its session, should one come, is closed there. Nothing the caller owns is touched
// by it. The engine waits for such connects when it is destroyed.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SqlEngine.h"

namespace ds {

class InterruptibleEngine final : public SqlEngine {
public:
    // The inner engine outlives this one.
    explicit InterruptibleEngine(SqlEngine& inner) : inner_(inner) {}
    // Waits for the connects that were given up (at most the inner engine's login timeout).
    ~InterruptibleEngine() override;
    InterruptibleEngine(const InterruptibleEngine&) = delete;
    InterruptibleEngine& operator=(const InterruptibleEngine&) = delete;

    // The inner engine's connect, on a thread of its own. Throws what it throws, or
    // DatabaseError "Operation canceled" (HY008) when cancelStatements() runs while it waits, or
    // ran before it and resumeStatements() has not run since.
    std::shared_ptr<SqlSession> connect(const ConnectionString& settings) override;

    // Cancels the inner engine's statements and gives up the connects that are waiting; refuses
    // new connects until resumeStatements(). Safe from any thread.
    void cancelStatements() noexcept override;
    void resumeStatements() noexcept override;

private:
    struct Attempt;

    SqlEngine& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    // Connects given up, still running or done, joined at the next connect or at the end.
    std::vector<std::pair<std::thread, std::shared_ptr<Attempt>>> givenUp_;
};

}  // namespace ds
