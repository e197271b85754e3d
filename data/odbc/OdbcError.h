// The one error type of the ODBC engine: every diagnostic record of a failed call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DatabaseError.h"

namespace ds {

struct OdbcDiagnostic {
    std::string sqlState;  // five characters, e.g. "42S02"
    int nativeError = 0;   // the server's or driver's own code (208 for an unknown object)
    std::string message;   // UTF-8, as the driver words it
};

// A failed ODBC call. The text holds every record, one per line: its message followed by
// "(SQLSTATE xxxxx, native error n)". sqlState() and nativeError() are those of the first.
class OdbcError : public DatabaseError {
public:
    OdbcError(std::vector<OdbcDiagnostic> diagnostics, std::string_view failedAction);

    const std::vector<OdbcDiagnostic>& diagnostics() const { return diagnostics_; }

private:
    std::vector<OdbcDiagnostic> diagnostics_;
};

// Reads every diagnostic record that the handle holds (`handleType` is SQL_HANDLE_ENV, _DBC or
// _STMT), each message as the driver worded it.
std::vector<OdbcDiagnostic> ReadDiagnostics(short handleType, void* handle);

// Throws OdbcError with the handle's diagnostics; `failedAction` words the call ("Connecting",
// "Running the statement") and stands alone when the handle holds no record.
[[noreturn]] void ThrowOdbcError(short handleType, void* handle, std::string_view failedAction);

// Shown in place of a driver's message that quotes the connection string, which holds the
// password.
inline constexpr std::string_view WithheldMessage =
    "The ODBC driver's message quoted the connection string, which holds the password, and is "
    "not shown";

// Whether a driver's message quotes the connection string: it holds the whole string, or a
// "PWD=" (ASCII letter case ignored, blanks before the "=" allowed), the only place where the
// password stands.
bool QuotesConnectionString(std::string_view message, std::string_view connectionString);

// Throws OdbcError for a failed connect with `connectionString` on the connection handle: the
// handle's diagnostics as the driver worded them, except that a message that quotes the
// connection string is replaced by WithheldMessage (its SQLSTATE and native error kept). No
// message is rewritten around the password: masking its text wherever it occurs would tell it.
[[noreturn]] void ThrowConnectError(void* connectionHandle, std::string_view connectionString);

}  // namespace ds
