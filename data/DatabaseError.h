// The one error type of database work: an engine's diagnostics, or a data-module rule broken.
#pragma once

#include <stdexcept>
#include <string>

namespace ds {

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, std::string sqlState = {},
                           int nativeError = 0)
        : std::runtime_error(message), sqlState_(std::move(sqlState)), nativeError_(nativeError) {}

    const std::string& sqlState() const { return sqlState_; }
    int nativeError() const { return nativeError_; }

private:
    std::string sqlState_;
    int nativeError_;
};

}  // namespace ds
