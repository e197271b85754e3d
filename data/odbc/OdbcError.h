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
// _STMT). Each occurrence of a nonempty `secrets` entry in a message becomes "***".
std::vector<OdbcDiagnostic> ReadDiagnostics(short handleType, void* handle,
                                            const std::vector<std::string>& secrets = {});

// Throws OdbcError with the handle's diagnostics; `failedAction` words the call ("Connecting",
// "Running the statement") and stands alone when the handle holds no record.
[[noreturn]] void ThrowOdbcError(short handleType, void* handle, std::string_view failedAction,
                                 const std::vector<std::string>& secrets = {});

// Replaces each occurrence of a nonempty secret in `text` with "***".
std::string ScrubSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace ds
