/*
 * Runs each inner connect on its own thread while the caller waits on a condition variable for its
 * end or a cancel. The two sides share an Attempt guarded by the engine's mutex. Whichever side
 * takes the mutex first settles whether the session is handed over or dropped.
 */
#include "InterruptibleEngine.h"

#include <exception>

#include "DatabaseError.h"

namespace ds {

namespace {

[[noreturn]] void ThrowCanceled() {
    throw DatabaseError("Operation canceled", "HY008");
}

}  // namespace

// Owned jointly by the waiting caller and the connect's thread, so it outlives whichever leaves
// first.
struct InterruptibleEngine::Attempt {
    // Guarded by the engine's mutex.
    bool done = false;
    bool givenUp = false;
    std::shared_ptr<SqlSession> session;
    std::exception_ptr failure;
};

InterruptibleEngine::~InterruptibleEngine() {
    // Joined without holding the mutex, which a connect still running needs in order to finish.
    for (auto& [thread, attempt] : givenUp_) {
        thread.join();
    }
}

std::shared_ptr<SqlSession> InterruptibleEngine::connect(const ConnectionString& settings) {
    auto attempt = std::make_shared<Attempt>();
    std::thread thread;
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_) {
            ThrowCanceled();
        }
        // Connects given up earlier that have ended since.
        std::erase_if(givenUp_, [](auto& entry) {
            if (!entry.second->done) {
                return false;
            }
            // Cannot deadlock under the mutex: `done` is set in that thread's last locked section,
            // which has already ended.
            entry.first.join();
            return true;
        });
        // Attempt and settings are captured by copy, because the caller may return before the
        // inner connect does.
        thread = std::thread([this, attempt, settings] {
            std::shared_ptr<SqlSession> session;
            std::exception_ptr failure;
            try {
                session = inner_.connect(settings);
            } catch (...) {
                failure = std::current_exception();
            }
            std::unique_lock done(mutex_);
            attempt->done = true;
            if (attempt->givenUp) {
                // Nobody waits for it: the session is closed here.
                done.unlock();
                return;
            }
            attempt->session = std::move(session);
            attempt->failure = failure;
            changed_.notify_all();
        });
    }
    std::unique_lock lock(mutex_);
    // The predicate also catches a connect that ended before this wait began.
    changed_.wait(lock, [&] { return attempt->done || cancelled_; });
    // A finished connect wins over a cancel that arrives together with it.
    if (!attempt->done) {
        attempt->givenUp = true;
        givenUp_.emplace_back(std::move(thread), std::move(attempt));
        ThrowCanceled();
    }
    lock.unlock();
    thread.join();
    if (attempt->failure) {
        std::rethrow_exception(attempt->failure);
    }
    return std::move(attempt->session);
}

void InterruptibleEngine::cancelStatements() noexcept {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    inner_.cancelStatements();
}

void InterruptibleEngine::resumeStatements() noexcept {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = false;
    }
    inner_.resumeStatements();
}

}  // namespace ds
