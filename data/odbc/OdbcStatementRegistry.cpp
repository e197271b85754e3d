#include "OdbcStatementRegistry.h"

#include <algorithm>

#include "OdbcApi.h"

#include "DatabaseError.h"

namespace ds {

void OdbcStatementRegistry::add(void* statement) {
    const std::lock_guard lock(mutex_);
    if (cancelled_) {
        throw DatabaseError("Operation canceled", "HY008");
    }
    statements_.push_back(statement);
}

void OdbcStatementRegistry::remove(void* statement) noexcept {
    const std::lock_guard lock(mutex_);
    std::erase(statements_, statement);
}

std::size_t OdbcStatementRegistry::cancelAll() noexcept {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (void* statement : statements_) {
        SQLCancel(statement);
    }
    return statements_.size();
}

void OdbcStatementRegistry::resume() noexcept {
    const std::lock_guard lock(mutex_);
    cancelled_ = false;
}

}  // namespace ds
