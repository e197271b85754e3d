// The entries a connection string of the tool may hold, each with the values it takes.
//
// Accepted are the tool's own OLE DB entries (those the settings dialog writes, and their ODBC
// names) and a short list of the documented connection keywords of the SQL Server ODBC drivers
// (Microsoft's ODBC Driver 17 and 18, FreeTDS): application name, workstation, encryption and
// the server's certificate, failover, application intent, packet size, the login timeout and
// FreeTDS's port, protocol version and client character set. Anything else is refused by name:
// a driver's dump or trace file, a DSN or a file DSN, a file to save the settings in, a key that
// no SQL Server driver documents. So a connection string that comes from a file (Conn.ini) can
// make the driver manager load no library but an installed driver and make the driver write no
// file. The engines translate the accepted entries into what their drivers take.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ConnectionString.h"

namespace ds {

// What an accepted entry stands for.
enum class ConnectionEntryRole {
    Provider,             // the OLE DB provider; an engine checks it names SQL Server's
    Server,               // Data Source, Server
    Database,             // Initial Catalog, Database
    User,                 // User ID, UID
    Password,             // Password, PWD
    IntegratedSecurity,   // Integrated Security, Trusted_Connection
    PersistSecurityInfo,  // meaningful to OLE DB only; dropped
    Driver,               // the name of an installed ODBC driver
    LoginTimeout,         // seconds to wait for the login; set on the connection, not passed on
    Passed,               // passed on to the driver as `odbcKeyword`
};

struct ConnectionKeyword {
    std::string_view name;  // as accepted, ASCII letter case and surrounding blanks ignored
    ConnectionEntryRole role;
    std::string_view odbcKeyword;  // for Passed: the driver's keyword; else empty
    // What the value may be, for messages ("yes or no"); empty for any text.
    std::string_view takes;
    // Whether `value` is one the entry takes.
    bool (*accepts)(std::string_view value);
};

// Every accepted keyword, OLE DB names and their ODBC names alike.
std::span<const ConnectionKeyword> AcceptedConnectionKeywords();

// The accepted keyword that `key` names, or null.
const ConnectionKeyword* FindConnectionKeyword(std::string_view key);

// Refuses the first entry of `settings` that is not accepted, or whose value its keyword does
// not take: throws DatabaseError naming the entry's key (never its value).
void CheckConnectionEntries(const ConnectionString& settings);

// Why `name` cannot name an ODBC driver (empty, a path, control characters), or nullopt. Only
// the names of the drivers installed with the driver manager are used in the end; a name with a
// "/" would be taken for a library to load.
std::optional<std::string> DriverNameProblem(std::string_view name);

// Why `server` (host, host\instance, host,port, each perhaps after "tcp:") cannot name a SQL
// Server: a port after its last comma that is no number from 1 to 65535, or a port written
// after a colon where SQL Server writes host,port. nullopt when it can; an empty name is left to
// the caller.
std::optional<std::string> ServerNameProblem(std::string_view server);

// The server part of `server`: without "tcp:" and without ",port", blanks around it dropped.
std::string_view ServerHost(std::string_view server);

// The login timeout of an accepted LoginTimeout value, in seconds.
unsigned long LoginTimeoutSeconds(std::string_view value);

}  // namespace ds
