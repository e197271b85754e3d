/*
 * Turns the diagnostic records of a failed ODBC call into an exception. ReadDiagnostics() collects
 * the records from a handle, and the OdbcError constructor joins them into one text and takes the
 * state and native code of the first. ThrowConnectError() goes the same way but checks each
 * message against the connection string in between. The records must be read before another ODBC
 * call on the same handle, which would discard them.
 */
#include "OdbcError.h"

#include "OdbcApi.h"

#include "AsciiText.h"
#include "OdbcText.h"

namespace ds {

namespace {

std::string FirstState(const std::vector<OdbcDiagnostic>& diagnostics) {
    return diagnostics.empty() ? std::string() : diagnostics.front().sqlState;
}

int FirstNative(const std::vector<OdbcDiagnostic>& diagnostics) {
    return diagnostics.empty() ? 0 : diagnostics.front().nativeError;
}

std::string ErrorText(const std::vector<OdbcDiagnostic>& diagnostics,
                      std::string_view failedAction) {
    if (diagnostics.empty()) {
        return std::string(failedAction) + " failed; the ODBC driver gave no reason";
    }
    std::string text;
    for (const OdbcDiagnostic& d : diagnostics) {
        if (!text.empty()) {
            text += '\n';
        }
        text += d.message;
        text += " (SQLSTATE ";
        text += d.sqlState;
        text += ", native error ";
        text += std::to_string(d.nativeError);
        text += ')';
    }
    return text;
}

}  // namespace

// The base class is built before diagnostics_, so the three helpers still see the records; the
// vector is moved from only after that.
OdbcError::OdbcError(std::vector<OdbcDiagnostic> diagnostics, std::string_view failedAction)
    : DatabaseError(ErrorText(diagnostics, failedAction), FirstState(diagnostics),
                    FirstNative(diagnostics)),
      diagnostics_(std::move(diagnostics)) {}

std::vector<OdbcDiagnostic> ReadDiagnostics(short handleType, void* handle) {
    std::vector<OdbcDiagnostic> diagnostics;
    if (handle == nullptr) {
        return diagnostics;
    }
    std::u16string message(512, u'\0');
    // A driver that keeps answering is cut off; real ones hold a handful of records.
    for (SQLSMALLINT record = 1; record <= 100; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native,
                                      reinterpret_cast<SQLWCHAR*>(message.data()),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        // The length excludes the terminator, so 512 units hold at most 511 characters. A message
        // of 600 comes back cut with length 600; the buffer then grows to 601 and the same record
        // is read again. The larger buffer serves the later records too.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(handleType, handle, record, state, &native,
                                reinterpret_cast<SQLWCHAR*>(message.data()),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        // SQL_NO_DATA past the last record ends the loop here, and so does an error; the records
        // read until then are kept.
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        OdbcDiagnostic d;
        d.sqlState =
            ReturnedText(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5), 5);
        d.nativeError = static_cast<int>(native);
        d.message = ReturnedText(message, length);
        diagnostics.push_back(std::move(d));
    }
    return diagnostics;
}

void ThrowOdbcError(short handleType, void* handle, std::string_view failedAction) {
    throw OdbcError(ReadDiagnostics(handleType, handle), failedAction);
}

bool QuotesConnectionString(std::string_view message, std::string_view connectionString) {
    // An empty string would be found in every message, so it is ruled out first.
    if (!connectionString.empty() && message.find(connectionString) != std::string_view::npos) {
        return true;
    }
    // Written as a sum because size() - 3 would wrap round for a message shorter than three
    // characters. "pwd  =x" matches at 0, skips two blanks and finds the "="; "PWD expired" does
    // not match, and the search goes on behind it.
    for (std::size_t at = 0; at + 3 <= message.size(); ++at) {
        if (!SameAscii(message.substr(at, 3), "PWD")) {
            continue;
        }
        std::size_t next = at + 3;
        while (next < message.size() && IsBlank(message[next])) {
            ++next;
        }
        if (next < message.size() && message[next] == '=') {
            return true;
        }
    }
    return false;
}

void ThrowConnectError(void* connectionHandle, std::string_view connectionString) {
    std::vector<OdbcDiagnostic> diagnostics = ReadDiagnostics(SQL_HANDLE_DBC, connectionHandle);
    for (OdbcDiagnostic& d : diagnostics) {
        if (QuotesConnectionString(d.message, connectionString)) {
            // Replaced before OdbcError is built, since its constructor copies every message into
            // the exception's text.
            d.message = std::string(WithheldMessage);
        }
    }
    throw OdbcError(std::move(diagnostics), "Connecting");
}

}  // namespace ds
