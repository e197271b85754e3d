#include "SqliteCopy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeneratedTable.h"
#include "ValueText.h"

extern char** environ;

namespace ds::bench {

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("SQLite: " + what + ": " + sqlite3_errmsg(db));
}

void Execute(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(db, sql);
    }
}

// Binds one value the way the column would hold it in SQLite: numbers as numbers, the datetime
// as ISO text, bytes as a blob.
void Bind(sqlite3* db, sqlite3_stmt* statement, int position, const SqlValue& value,
          std::string& scratch) {
    int rc = SQLITE_OK;
    switch (value.type) {
        case ValueType::Null:
            rc = sqlite3_bind_null(statement, position);
            break;
        case ValueType::Integer:
            rc = sqlite3_bind_int64(statement, position, value.integer);
            break;
        case ValueType::Double:
            rc = sqlite3_bind_double(statement, position, value.real);
            break;
        case ValueType::Decimal:
        case ValueType::Text:
            rc = sqlite3_bind_text(statement, position, value.text.data(),
                                   static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
            break;
        case ValueType::Bytes:
            rc = sqlite3_bind_blob(statement, position, value.text.data(),
                                   static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
            break;
        case ValueType::Timestamp:
            scratch.clear();
            AppendDate(scratch, value.timestamp.date);
            scratch.push_back(' ');
            AppendTime(scratch, value.timestamp.time);
            rc = sqlite3_bind_text(statement, position, scratch.data(),
                                   static_cast<int>(scratch.size()), SQLITE_TRANSIENT);
            break;
        default:
            throw std::logic_error("The benchmark table has no column of this value type");
    }
    if (rc != SQLITE_OK) {
        Fail(db, "bind");
    }
}

}  // namespace

void WriteSqliteCopy(const std::filesystem::path& file, std::uint64_t rowCount) {
    std::filesystem::remove(file);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(file.c_str(), &raw);
    Database db(raw);
    if (opened != SQLITE_OK) {
        Fail(raw, "open " + file.string());
    }
    Execute(db.get(), "PRAGMA journal_mode=OFF");
    Execute(db.get(), "PRAGMA synchronous=OFF");
    Execute(db.get(),
            "CREATE TABLE OrderLines(id INTEGER PRIMARY KEY, qty INT, price DECIMAL(18,4), "
            "ratio FLOAT, name VARCHAR(50), note NVARCHAR, created DATETIME, flag BIT, "
            "blob BINARY(16))");
    Execute(db.get(), "BEGIN");
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO OrderLines VALUES(?,?,?,?,?,?,?,?,?)", -1,
                           &rawStatement, nullptr) != SQLITE_OK) {
        Fail(db.get(), "prepare");
    }
    Statement insert(rawStatement);
    std::vector<SqlValue> row(GeneratedColumnCount);
    std::string scratch;
    for (std::uint64_t i = 0; i < rowCount; ++i) {
        FillGeneratedRow(i, row);
        for (std::size_t c = 0; c < row.size(); ++c) {
            Bind(db.get(), insert.get(), static_cast<int>(c) + 1, row[c], scratch);
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            Fail(db.get(), "insert");
        }
        sqlite3_reset(insert.get());
    }
    insert.reset();
    Execute(db.get(), "COMMIT");
}

DumpRun TimeSqliteDump(const std::filesystem::path& database, const std::filesystem::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string databaseArgument = database.string();
    std::vector<char*> argv = {const_cast<char*>("sqlite3"),
                               const_cast<char*>("-batch"),
                               const_cast<char*>("-init"),
                               const_cast<char*>("/dev/null"),
                               const_cast<char*>(databaseArgument.c_str()),
                               const_cast<char*>(".dump"),
                               nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("Cannot start sqlite3: " + std::string(std::strerror(spawned)));
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("Lost the sqlite3 process");
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("sqlite3 .dump failed");
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return DumpRun{std::chrono::duration<double>(end - start).count(),
                   seconds(usage.ru_utime) + seconds(usage.ru_stime),
                   std::filesystem::file_size(output)};
}

}  // namespace ds::bench
