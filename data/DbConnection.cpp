/*
 * Opens one engine session on first use and shares it; the settings and the session can be
 * replaced only while none is open.
 */
#include "DbConnection.h"

#include "ConnectionKeywords.h"
#include "DatabaseError.h"

namespace ds {

DbConnection::DbConnection(SqlEngine& engine)
    : engine_(engine), parsed_(ConnectionString::parse(InitialConnectionString)) {}

void DbConnection::setConnectionString(const std::string& text) {
    if (connected()) {
        throw DatabaseError("Operation not allowed while the connection is open");
    }
    ConnectionString parsed = ConnectionString::parse(text);
    CheckConnectionEntries(parsed);
    parsed_ = std::move(parsed);
    text_ = text;
}

void DbConnection::connect() {
    if (!session_) {
        // If this throws, session_ stays null and a later call tries again.
        session_ = engine_.connect(parsed_);
    }
}

void DbConnection::adopt(std::shared_ptr<SqlSession> session) {
    if (connected()) {
        throw DatabaseError("Operation not allowed while the connection is open");
    }
    session_ = std::move(session);
}

void DbConnection::disconnect() noexcept {
    // Drops this connection's share only; an open forward-only DbQuery holds another and keeps the
    // session alive.
    session_.reset();
}

std::shared_ptr<SqlSession> DbConnection::session() {
    connect();
    return session_;
}

}  // namespace ds
