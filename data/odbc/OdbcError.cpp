#include "OdbcError.h"

#include "OdbcApi.h"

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

OdbcError::OdbcError(std::vector<OdbcDiagnostic> diagnostics, std::string_view failedAction)
    : DatabaseError(ErrorText(diagnostics, failedAction), FirstState(diagnostics),
                    FirstNative(diagnostics)),
      diagnostics_(std::move(diagnostics)) {}

std::string ScrubSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

std::vector<OdbcDiagnostic> ReadDiagnostics(short handleType, void* handle,
                                            const std::vector<std::string>& secrets) {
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
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(handleType, handle, record, state, &native,
                                reinterpret_cast<SQLWCHAR*>(message.data()),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        OdbcDiagnostic d;
        d.sqlState =
            ReturnedText(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5), 5);
        d.nativeError = static_cast<int>(native);
        d.message = ScrubSecrets(ReturnedText(message, length), secrets);
        diagnostics.push_back(std::move(d));
    }
    return diagnostics;
}

void ThrowOdbcError(short handleType, void* handle, std::string_view failedAction,
                    const std::vector<std::string>& secrets) {
    throw OdbcError(ReadDiagnostics(handleType, handle, secrets), failedAction);
}

}  // namespace ds
