// A listener on a loopback port that takes one TDS connection, answers its pre-login without
// encryption, records the login that the client then sends, and hangs up. It shows what an ODBC
// driver really sends for a connection string, without a SQL Server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace ds::testing {

struct TdsLogin {
    std::uint32_t tdsVersion = 0;  // 0x74000004 for TDS 7.4
    std::string hostName;
    std::string userName;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string database;
};

class TdsLoginCapture {
public:
    // Listens on 127.0.0.1 at a free port. Throws std::runtime_error.
    TdsLoginCapture();
    TdsLoginCapture(const TdsLoginCapture&) = delete;
    TdsLoginCapture& operator=(const TdsLoginCapture&) = delete;
    ~TdsLoginCapture();

    int port() const { return port_; }

    // Waits for the connection to end; the login if one arrived, with what went wrong otherwise.
    std::optional<TdsLogin> login();
    const std::string& failure() const { return failure_; }

private:
    void serve();

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::optional<TdsLogin> login_;
    std::string failure_;
};

// A loopback port on which nothing listens.
int ClosedLoopbackPort();

}  // namespace ds::testing
