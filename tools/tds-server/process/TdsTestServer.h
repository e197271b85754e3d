// The protocol test server run as a child process on a free loopback port, and a FreeTDS setup
// of one's own (a temporary freetds.conf and odbcinst.ini naming the FreeTDS ODBC driver) to
// reach it: what the end-to-end tests and the driver path benchmark share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ds::testserver {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The FreeTDS ODBC driver library, or an empty path when it is not installed.
std::filesystem::path FreeTdsDriverLibrary();

// Points unixODBC and FreeTDS at configuration files in `folder` (ODBCSYSINI, ODBCINI,
// FREETDSCONF), so that the tests see the FreeTDS driver under the name "FreeTDS" and nothing of
// the machine's own setup. Call before the first ODBC handle of the process is made.
void UseOwnFreeTdsSetup(const std::filesystem::path& folder,
                        const std::filesystem::path& driverLibrary);

// The server program serving one fixture file. Starting waits for its "listening on" line;
// the destructor stops it (SIGTERM, then SIGKILL after a bounded wait).
class TdsTestServer {
public:
    // Throws std::runtime_error when the program cannot start or does not listen in time.
    TdsTestServer(const std::filesystem::path& fixture, const std::filesystem::path& logFile,
                  std::vector<std::string> extraArguments = {},
                  std::chrono::seconds startTimeout = std::chrono::seconds(20));
    TdsTestServer(const TdsTestServer&) = delete;
    TdsTestServer& operator=(const TdsTestServer&) = delete;
    ~TdsTestServer();

    std::uint16_t port() const { return port_; }
    // The server's process id while it runs.
    pid_t pid() const { return pid_; }
    // "127.0.0.1,PORT", the Data Source of the tool's connection string.
    std::string dataSource() const { return "127.0.0.1," + std::to_string(port_); }

    // Stops the server and returns its exit status (-1 when it had to be killed).
    int stop();
    // What the server wrote on its standard error so far.
    std::string log() const;

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::filesystem::path logFile_;
};

}  // namespace ds::testserver
