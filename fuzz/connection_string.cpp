// The connection-string reader and its ODBC translation. Promises: what parses, written back
// with quoteValue, reads the same; a translated string names its driver once and holds no key
// but the translation's own and the accepted keywords' ODBC names, so no value can add an
// entry, and its password is the one given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AsciiText.h"
#include "ConnectionKeywords.h"
#include "ConnectionString.h"
#include "DatabaseError.h"
#include "FuzzCheck.h"
#include "OdbcConnectionString.h"

namespace {

using ds::ConnectionString;

std::string WriteBack(const ConnectionString& settings) {
    std::string text;
    for (const ConnectionString::Entry& entry : settings.entries()) {
        if (!text.empty()) {
            text += ';';
        }
        for (char c : entry.key) {
            text += c;
            if (c == '=') {
                text += '=';  // "==" in a key stands for one "="
            }
        }
        text += '=';
        text += ConnectionString::quoteValue(entry.value);
    }
    return text;
}

// A key that the translation writes: its own, or an accepted keyword's ODBC name.
bool IsWrittenKey(std::string_view key) {
    for (std::string_view own : {"Driver", "Server", "Port", "Database", "UID", "PWD",
                                 "Trusted_Connection", "TDS_Version", "ClientCharset"}) {
        if (key == own) {
            return true;
        }
    }
    for (const ds::ConnectionKeyword& keyword : ds::AcceptedConnectionKeywords()) {
        if (!keyword.odbcKeyword.empty() && key == keyword.odbcKeyword) {
            return true;
        }
    }
    return false;
}

void CheckTranslation(const ConnectionString& settings, const std::vector<std::string>& drivers) {
    ds::OdbcConnectSettings odbc;
    try {
        odbc = ds::TranslateConnectionString(settings, drivers);
    } catch (const ds::DatabaseError&) {
        return;
    }
    // The last Password or PWD entry counts.
    std::string given;
    for (const ConnectionString::Entry& entry : settings.entries()) {
        const ds::ConnectionKeyword* keyword = ds::FindConnectionKeyword(entry.key);
        if (keyword != nullptr && keyword->role == ds::ConnectionEntryRole::Password) {
            given = entry.value;
        }
    }
    int driverEntries = 0;
    int passwordEntries = 0;
    for (const auto& [key, value] : ds::ParseOdbcConnectionString(odbc.connectionString)) {
        FUZZ_CHECK(IsWrittenKey(key));
        if (ds::SameAscii(key, "Driver")) {
            ++driverEntries;
            FUZZ_CHECK(value == odbc.driver);
        }
        if (ds::SameAscii(key, "PWD")) {
            ++passwordEntries;
            FUZZ_CHECK(value == given);
        }
    }
    FUZZ_CHECK(driverEntries == 1);
    FUZZ_CHECK(passwordEntries <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ConnectionString settings;
    try {
        settings = ConnectionString::parse(text);
    } catch (const ds::DatabaseError&) {
        return 0;
    }
    const ConnectionString reread = ConnectionString::parse(WriteBack(settings));
    FUZZ_CHECK(reread.entries().size() == settings.entries().size());
    for (std::size_t i = 0; i < settings.entries().size(); ++i) {
        FUZZ_CHECK(reread.entries()[i].key == settings.entries()[i].key);
        FUZZ_CHECK(reread.entries()[i].value == settings.entries()[i].value);
    }
    CheckTranslation(settings, {"ODBC Driver 18 for SQL Server"});
    CheckTranslation(settings, {"FreeTDS"});
    return 0;
}
