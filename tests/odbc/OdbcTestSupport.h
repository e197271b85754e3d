// Helpers of the ODBC tests: temporary folders, SQLite databases reached through the driver
// manager, and reading whole results.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "OdbcEngine.h"
#include "SqlEngine.h"
#include "TemporaryFolder.h"

namespace ds::testing {

// The name of a database file as the driver opens it. Under Wine the SQLite ODBC driver is the
// Linux library (Wine's odbc32 hands the calls to unixODBC), so it is given the file's Linux
// name, which Wine's kernel32 tells; elsewhere the name itself.
inline std::string DriverFileName(const std::filesystem::path& file) {
#ifdef _WIN32
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName) {
        // A file in a folder that does not exist has no Linux name: the nearest folder that
        // exists has, and the rest follows it.
        std::string rest;
        for (std::filesystem::path at = file; !at.empty(); at = at.parent_path()) {
            if (char* name = unixName(at.c_str())) {
                std::string text(name);
                ::HeapFree(::GetProcessHeap(), 0, name);
                return text + rest;
            }
            rest = "/" + at.filename().string() + rest;
            if (at == at.parent_path()) {
                break;
            }
        }
    }
#endif
    return file.string();
}

using TempFolder = ::ds::TemporaryFolder;

inline bool HasDriver(OdbcEngine& engine, std::string_view name) {
    const std::vector<std::string> drivers = engine.installedDrivers();
    return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

// The name under which libsqliteodbc registers its SQLite 3 driver in odbcinst.ini.
inline constexpr const char* SqliteDriver = "SQLite3";

// A test with a fresh SQLite database in a temporary folder, reached through the driver
// manager; skipped with a visible reason when the SQLite ODBC driver is not registered.
class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDriver(engine, SqliteDriver)) {
            GTEST_SKIP() << "the SQLite ODBC driver \"" << SqliteDriver
                         << "\" is not registered with the driver manager (Debian libsqliteodbc)";
        }
        session = engine.connectOdbc(odbcConnectionString());
    }

    std::filesystem::path databaseFile() const { return folder.path() / "test.db"; }
    std::string odbcConnectionString() const {
        return std::string("Driver=") + SqliteDriver +
               ";Database=" + DriverFileName(databaseFile());
    }
    // The tool's own form of connection string, naming the SQLite driver and the database.
    std::string toolConnectionString() const {
        return std::string("Provider=SQLOLEDB.1;Driver=") + SqliteDriver +
               ";Data Source=localhost;Initial Catalog=" + DriverFileName(databaseFile());
    }

    void run(const std::string& text, const SqlParameters& parameters = {}) {
        std::unique_ptr<SqlCursor> cursor = session->execute(text, parameters);
        std::vector<SqlValue> row;
        while (cursor->fetch(row)) {
        }
    }

    // Every row of the statement's first result set.
    std::vector<std::vector<SqlValue>> rows(const std::string& text,
                                            const SqlParameters& parameters = {}) {
        std::unique_ptr<SqlCursor> cursor = session->execute(text, parameters);
        std::vector<std::vector<SqlValue>> all;
        std::vector<SqlValue> row;
        while (cursor->fetch(row)) {
            all.push_back(row);
        }
        return all;
    }

    // The one value of a statement that gives one row of one column.
    SqlValue scalar(const std::string& text, const SqlParameters& parameters = {}) {
        const auto all = rows(text, parameters);
        if (all.size() != 1 || all[0].size() != 1) {
            throw std::runtime_error("expected one value from: " + text);
        }
        return all[0][0];
    }

    TempFolder folder;
    OdbcEngine engine;
    std::shared_ptr<SqlSession> session;
};

}  // namespace ds::testing
