// Translation of the tool's OLE DB-style connection string into an ODBC connection string for
// the installed SQL Server driver, and the reading of ODBC connection strings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConnectionString.h"

namespace ds {

// The SQL Server ODBC drivers, most preferred first.
inline constexpr std::array<std::string_view, 3> PreferredSqlServerDrivers = {
    "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "FreeTDS"};

struct OdbcConnectSettings {
    std::string connectionString;               // the ODBC connection string
    std::string driver;                         // the driver it names
    std::optional<unsigned long> loginTimeout;  // seconds, where the string sets them
};

// Builds the ODBC connection string for `settings`, whose entries must all be accepted ones
// (ConnectionKeywords.h):
// - Provider must be missing, SQLOLEDB (any version) or a SQL Server provider (MSOLEDBSQL*,
//   SQLNCLI*); it is not passed on.
// - Data Source (or Server) -> Server, Initial Catalog (or Database) -> Database,
//   User ID (or UID) -> UID, Password (or PWD) -> PWD, Integrated Security=SSPI (or true, yes)
//   -> Trusted_Connection=Yes, which drops UID and PWD; Persist Security Info is dropped.
//   The server "." or "(local)" becomes "localhost".
// - Driver: the string's own Driver entry, which must name an installed driver (the installed
//   spelling is used), else the first installed of PreferredSqlServerDrivers.
// - A login timeout (Connect Timeout and its other names) is not passed on but returned, for the
//   connection's login timeout.
// - Every other accepted entry is passed on under its ODBC keyword (Application Name -> APP,
//   Use Encryption for Data -> Encrypt, ...).
// - For FreeTDS, "host,port" becomes Server=host;Port=port and TDS_Version=7.4 and
//   ClientCharset=UTF-8 are added unless the string sets them; Encrypt, which FreeTDS does not
//   know, becomes its Encryption=require for yes, true and mandatory, is dropped for no, false
//   and optional, and is refused for strict, which FreeTDS cannot do.
// Values are brace-quoted where needed, so no value can add an entry.
// Throws DatabaseError (never naming the password) for an entry that is not accepted or a value
// its keyword does not take, another provider, a string without a server, a Driver that is not
// installed, a value that FreeTDS cannot be given (see OdbcQuoting), or when no SQL Server
// driver is installed.
OdbcConnectSettings TranslateConnectionString(const ConnectionString& settings,
                                              const std::vector<std::string>& installedDrivers);

// How values are written into an ODBC connection string.
enum class OdbcQuoting {
    // The ODBC rule, which the driver manager and Microsoft's drivers follow: a value in braces
    // runs to its closing "}", and "}}" inside stands for "}".
    Standard,
    // FreeTDS reads a value in braces literally, up to the first "}" that is followed by ";" or
    // ends the string, and knows no escape. A value is therefore braced only when it holds no
    // "}"; one that holds "}" and needs braces cannot be written so that the driver manager and
    // FreeTDS read it alike.
    FreeTds,
};

// The value as an ODBC connection string holds it: unchanged when it is safe bare (no ";", no
// leading "{", no blanks at its ends, no control characters, no "=" or "}" for the standard
// rule), otherwise in braces. nullopt when `quoting` cannot write it.
std::optional<std::string> QuoteOdbcValue(std::string_view value,
                                          OdbcQuoting quoting = OdbcQuoting::Standard);

// Whether `driver` (a name or a library path) is the FreeTDS driver.
bool IsFreeTdsDriver(std::string_view driver);

// The entries of an ODBC connection string: "key=value" separated by ";", a value in braces
// running to its closing "}" ("}}" standing for "}"). Keys are trimmed; text that does not parse
// ends the reading.
std::vector<std::pair<std::string, std::string>> ParseOdbcConnectionString(std::string_view text);

}  // namespace ds
