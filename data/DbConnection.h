// A connection of the data module: a connection string and, once a query has opened on it, an
// engine session. It connects on first use and stays connected until it is disconnected.
#pragma once

#include <memory>
#include <string>

#include "SqlEngine.h"

namespace ds {

inline constexpr const char* InitialConnectionString = "Provider=SQLOLEDB.1";

class DbConnection {
public:
    explicit DbConnection(SqlEngine& engine);
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Allowed only while not connected (throws DatabaseError otherwise). A text that does not
    // parse as a connection string, or holds an entry that CheckConnectionEntries refuses, is
    // refused with DatabaseError naming the entry, and the old one kept.
    void setConnectionString(const std::string& text);
    // The text as last set.
    const std::string& connectionString() const { return text_; }

    bool connected() const { return session_ != nullptr; }
    // Connects with the current connection string if not connected. Throws DatabaseError.
    void connect();
    // Does nothing when not connected.
    void disconnect() noexcept;

    // The open session, connecting first when needed.
    std::shared_ptr<SqlSession> session();

    // The current connection string as read, for a caller that opens the session itself with
    // engine().connect() (on a thread of its own, say) and hands it over with adopt().
    const ConnectionString& settings() const { return parsed_; }
    // Makes `session`, opened from settings(), this connection's session. Allowed only while not
    // connected (throws DatabaseError otherwise).
    void adopt(std::shared_ptr<SqlSession> session);

    SqlEngine& engine() const { return engine_; }

private:
    SqlEngine& engine_;
    std::string text_ = InitialConnectionString;
    ConnectionString parsed_;
    std::shared_ptr<SqlSession> session_;
};

}  // namespace ds
